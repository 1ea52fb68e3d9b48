#pragma once

#include "net/httpclient.h"

#include <QStringList>

// One builder per server route, named for what it does, with the route's key
// in the server's route table, its method and its path beside it. Each gives
// the complete request: method, address (the server's base address followed
// by the route's path, path parameters inserted as they are, query
// parameters encoded), body and receive time-out. The bearer header is added
// by AppController::authorized.
namespace routes {

// A change stored in the queue and sent later by sync().
struct QueuedAction {
    QString id;
    QString method;
    QString route;
    Json payload;
};

// Accounts. Sign-in and registration go to the address just entered.

// A1: POST /api/auth/login
HttpRequest signIn(const QString& base, const QString& username, const QString& password);
// A2: POST /api/auth/register
HttpRequest signUp(const QString& base, const QString& username, const QString& password);
// A3: GET /api/auth/me
HttpRequest currentUser(const QString& server);
// A4: POST /api/auth/logout
HttpRequest signOut(const QString& server);
// A5: POST /api/admin/users
HttpRequest createAccount(const QString& server, const QString& username, const QString& password);

// Tracks.

// The most tracks one library answer holds: a library that fills it may
// have more on the server.
inline constexpr int trackLimit = 5000;
// T1: GET /api/tracks?limit=trackLimit
HttpRequest tracks(const QString& server);
// T2: GET /api/tracks/{id}/stream, the audio file: the only place its
// address is built, for playback and downloads alike.
HttpRequest trackStream(const QString& server, const QString& trackId);
// T3: PUT /api/tracks/{id}
HttpRequest editTrack(const QString& server, const QString& trackId, const QString& title,
                      const QString& artist, const QString& album, const QString& genre);
// T4: PUT /api/tracks/{id}/like, queued
QueuedAction likeTrack(const QString& trackId, bool enabled);
// T5: PUT /api/tracks/{id}/hide, queued
QueuedAction hideTrack(const QString& trackId, bool enabled);

// Playlists.

// P1: GET /api/playlists
HttpRequest playlists(const QString& server);
// P2: GET /api/playlists/{id}, the playlist's tracks
HttpRequest playlistTracks(const QString& server, const QString& playlistId);
// P3: POST /api/playlists
HttpRequest createPlaylist(const QString& server, const QString& name);
// P4: PUT /api/playlists/{id}, queued
QueuedAction setPlaylistTracks(const QString& playlistId, const QStringList& trackIds);

// Figures.

// S1: GET /api/stats
HttpRequest stats(const QString& server);
// S2: GET /api/storage
HttpRequest storage(const QString& server);
// S3: GET /api/offline/embeddings
HttpRequest embeddings(const QString& server);

// E1: POST /api/events, queued
QueuedAction listeningEvent(const Json& event);

// R1: GET /api/recommendations?discovery=…&limit=24
HttpRequest recommendations(const QString& server, double discovery);

// Uploads.

// U1: POST /api/uploads
HttpRequest startUpload(const QString& server, const QString& name, qint64 bytes);
// U2: PUT /api/uploads/{id}, one chunk at its offset
HttpRequest uploadChunk(const QString& server, const QString& uploadId, qint64 offset,
                        QByteArray chunk);
// U3: POST /api/uploads/{id}/complete
HttpRequest completeUpload(const QString& server, const QString& uploadId);
// U4: DELETE /api/uploads/{id}
HttpRequest cancelUpload(const QString& server, const QString& uploadId);

// Discovery.

// D1: GET /api/discovery/search?q=…
HttpRequest discoverySearch(const QString& server, const QString& query,
                            std::shared_ptr<CancelToken> cancel);
// D2: POST /api/discovery/resolve
HttpRequest discoveryResolve(const QString& server, const QString& url);
// D3: GET {stream_path}, the audio of a resolved preview: the server
// followed by the "stream_path" the resolve answered.
HttpRequest previewStream(const QString& server, const QString& streamPath);
// D4: POST /api/discovery/import
HttpRequest discoveryImport(const QString& server, const QString& url);

// A queued action as the request sync() sends for it.
HttpRequest replay(const QString& server, const QString& method, const QString& route,
                   const Json& payload);

} // namespace routes
