/*
 * Turns calls to a server into plain data: an address, a method and a body are composed here, and
 * nothing is sent. Requests meant to go out directly start in request(), and some then get a
 * query, headers, a raw body or a receive time-out set on the result. Changes that can wait become
 * a QueuedAction, which holds a route but no server. replay() later joins such a route to a
 * server's address through the same request().
 */
#include "net/routes.h"

namespace routes {
namespace {

using namespace std::chrono_literals;

// Base and path are joined as text and parsed as one address, so `base` has to come without a
// closing slash, as the paths written here open with one. Without `json` the request carries no
// JSON value.
HttpRequest request(const char* method, const QString& base, const QString& path,
                    std::optional<Json> json = std::nullopt) {
    HttpRequest r;
    r.method = method;
    r.url = QUrl(base + path);
    r.json = std::move(json);
    return r;
}

// Shared by signIn, signUp and createAccount, so a name is cut the same way wherever it is typed:
// " anna " becomes "anna". The password goes as entered, because blanks at its ends may belong to
// it.
Json credentials(const QString& username, const QString& password) {
    return Json(JsonObject{{QStringLiteral("username"), username.trimmed()},
                           {QStringLiteral("password"), password}});
}

// The body names the wanted state instead of asking for a switch, so it does not depend on what
// the state was before.
Json enabled(bool value) {
    return Json(JsonObject{{QStringLiteral("enabled"), value}});
}

Json urlBody(const QString& url) {
    return Json(JsonObject{{QStringLiteral("url"), url}});
}

} // namespace

// A1
HttpRequest signIn(const QString& base, const QString& username, const QString& password) {
    return request("POST", base, QStringLiteral("/api/auth/login"),
                   credentials(username, password));
}

// A2
HttpRequest signUp(const QString& base, const QString& username, const QString& password) {
    return request("POST", base, QStringLiteral("/api/auth/register"),
                   credentials(username, password));
}

// A3
HttpRequest currentUser(const QString& server) {
    return request("GET", server, QStringLiteral("/api/auth/me"));
}

// A4
HttpRequest signOut(const QString& server) {
    return request("POST", server, QStringLiteral("/api/auth/logout"));
}

// A5
HttpRequest createAccount(const QString& server, const QString& username, const QString& password) {
    return request("POST", server, QStringLiteral("/api/admin/users"),
                   credentials(username, password));
}

// T1
HttpRequest tracks(const QString& server) {
    HttpRequest r = request("GET", server, QStringLiteral("/api/tracks"));
    // trackLimit goes out as "limit=5000", and a caller comparing the answer's length with the
    // same constant can tell whether it was filled.
    r.url.setQuery(QStringLiteral("limit=") + QString::number(trackLimit));
    return r;
}

// T2
HttpRequest trackStream(const QString& server, const QString& trackId) {
    return request("GET", server,
                   QStringLiteral("/api/tracks/") + trackId + QStringLiteral("/stream"));
}

// T3
HttpRequest editTrack(const QString& server, const QString& trackId, const QString& title,
                      const QString& artist, const QString& album, const QString& genre) {
    // The four fields go out on every edit, so a caller changing just the title must pass the
    // present artist, album and genre too. An empty one is sent as "", not left out.
    return request("PUT", server, QStringLiteral("/api/tracks/") + trackId,
                   Json(JsonObject{{QStringLiteral("title"), title.trimmed()},
                                   {QStringLiteral("artist"), artist.trimmed()},
                                   {QStringLiteral("album"), album.trimmed()},
                                   {QStringLiteral("genre"), genre.trimmed()}}));
}

// T4
QueuedAction likeTrack(const QString& trackId, bool value) {
    // `value` is not part of the id: liking track 7 and later unliking it both give "like-7", with
    // payloads that differ in "enabled". The "like-" prefix keeps it apart from "hide-7" for the
    // same track.
    return {QStringLiteral("like-") + trackId, QStringLiteral("PUT"),
            QStringLiteral("/api/tracks/") + trackId + QStringLiteral("/like"), enabled(value)};
}

// T5
QueuedAction hideTrack(const QString& trackId, bool value) {
    return {QStringLiteral("hide-") + trackId, QStringLiteral("PUT"),
            QStringLiteral("/api/tracks/") + trackId + QStringLiteral("/hide"), enabled(value)};
}

// P1
HttpRequest playlists(const QString& server) {
    return request("GET", server, QStringLiteral("/api/playlists"));
}

// P2
HttpRequest playlistTracks(const QString& server, const QString& playlistId) {
    return request("GET", server, QStringLiteral("/api/playlists/") + playlistId);
}

// P3
HttpRequest createPlaylist(const QString& server, const QString& name) {
    return request("POST", server, QStringLiteral("/api/playlists"),
                   Json(JsonObject{{QStringLiteral("name"), name.trimmed()}}));
}

// P4
QueuedAction setPlaylistTracks(const QString& playlistId, const QStringList& trackIds) {
    // The payload holds the whole list in its order, not a difference from the last one.
    // Duplicates are kept, and an empty list gives an empty array.
    JsonArray ids;
    ids.reserve(std::size_t(trackIds.size()));
    for (const QString& id : trackIds)
        ids.emplace_back(id);
    return {QStringLiteral("mix-") + playlistId, QStringLiteral("PUT"),
            QStringLiteral("/api/playlists/") + playlistId,
            Json(JsonObject{{QStringLiteral("track_ids"), std::move(ids)}})};
}

// S1
HttpRequest stats(const QString& server) {
    return request("GET", server, QStringLiteral("/api/stats"));
}

// S2
HttpRequest storage(const QString& server) {
    return request("GET", server, QStringLiteral("/api/storage"));
}

// S3
HttpRequest embeddings(const QString& server) {
    return request("GET", server, QStringLiteral("/api/offline/embeddings"));
}

// E1
QueuedAction listeningEvent(const Json& event) {
    // The id comes from the event itself, so events with different ids stay separate entries,
    // unlike repeated likes of one track. The body takes a list, hence the array of one.
    return {QStringLiteral("event-") + event[u"id"].toString(), QStringLiteral("POST"),
            QStringLiteral("/api/events"),
            Json(JsonObject{{QStringLiteral("events"), JsonArray{event}}})};
}

// R1
HttpRequest recommendations(const QString& server, double discovery) {
    // `discovery` is passed on as given, without a range check here; 0.45 gives
    // "discovery=0.45&limit=24".
    HttpRequest r = request("GET", server, QStringLiteral("/api/recommendations"));
    // Written with a fraction, as the server reads it: 0.45, 1.0.
    r.url.setQuery(QStringLiteral("discovery=") + QString::fromLatin1(Json(discovery).dump()) +
                       QStringLiteral("&limit=24"),
                   QUrl::StrictMode);
    return r;
}

// U1
HttpRequest startUpload(const QString& server, const QString& name, qint64 bytes) {
    return request(
        "POST", server, QStringLiteral("/api/uploads"),
        Json(JsonObject{{QStringLiteral("name"), name}, {QStringLiteral("bytes"), bytes}}));
}

// U2
HttpRequest uploadChunk(const QString& server, const QString& uploadId, qint64 offset,
                        QByteArray chunk) {
    // The chunk travels in rawBody and the JSON value stays unset. For 1024 bytes that start at
    // byte 4096 of the file, Upload-Offset is 4096 and Content-Length is 1024.
    HttpRequest r = request("PUT", server, QStringLiteral("/api/uploads/") + uploadId);
    r.headers = {{"Upload-Offset", QByteArray::number(offset)},
                 {"Content-Type", "application/octet-stream"},
                 {"Content-Length", QByteArray::number(chunk.size())}};
    // Has to follow the headers: Content-Length is read from `chunk`, which must not be relied on
    // once it has been moved from.
    r.rawBody = std::move(chunk);
    return r;
}

// U3
HttpRequest completeUpload(const QString& server, const QString& uploadId) {
    return request("POST", server,
                   QStringLiteral("/api/uploads/") + uploadId + QStringLiteral("/complete"));
}

// U4
HttpRequest cancelUpload(const QString& server, const QString& uploadId) {
    return request("DELETE", server, QStringLiteral("/api/uploads/") + uploadId);
}

// D1
HttpRequest discoverySearch(const QString& server, const QString& query,
                            std::shared_ptr<CancelToken> cancel) {
    // Blanks at the ends are cut before encoding, so " a&b " is sent as "q=a%26b".
    HttpRequest r = request("GET", server, QStringLiteral("/api/discovery/search"));
    // Encoded whole, so "&", "+" and "#" in the text stay part of it.
    r.url.setQuery(QStringLiteral("q=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(query.trimmed())),
                   QUrl::StrictMode);
    r.receiveTimeout = 75s;
    // The request takes over this share of the token; a caller that wants to cancel the search
    // keeps a copy of the pointer.
    r.cancel = std::move(cancel);
    return r;
}

// D2
HttpRequest discoveryResolve(const QString& server, const QString& url) {
    // The address travels inside the JSON body, so unlike the search text it needs no
    // percent-encoding.
    HttpRequest r = request("POST", server, QStringLiteral("/api/discovery/resolve"), urlBody(url));
    r.receiveTimeout = 75s;
    return r;
}

// D3
HttpRequest previewStream(const QString& server, const QString& streamPath) {
    // `streamPath` has to begin with a slash. As the joined text is parsed whole, a "?" in it
    // starts the query.
    return request("GET", server, streamPath);
}

// D4
HttpRequest discoveryImport(const QString& server, const QString& url) {
    HttpRequest r = request("POST", server, QStringLiteral("/api/discovery/import"), urlBody(url));
    r.receiveTimeout = 240s;
    return r;
}

HttpRequest replay(const QString& server, const QString& method, const QString& route,
                   const Json& payload) {
    // The bytes made by toLatin1() live until this full expression ends, so the pointer is valid
    // throughout request() but not after it.
    return request(method.toLatin1().constData(), server, route, payload);
}

} // namespace routes
