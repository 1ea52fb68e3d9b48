#pragma once

#include "net/httpclient.h"

#include <QStringList>

// One builder per server route. Each gives the complete request: method,
// address (the server's base address followed by the route's path, path
// parameters inserted as they are, query parameters encoded), body and
// receive time-out. The bearer header is added by AppController::authorized.
namespace routes {

// A change stored in the queue and sent later by sync().
struct QueuedAction {
    QString id;
    QString method;
    QString route;
    Json payload;
};

HttpRequest A1(const QString& base, const QString& username, const QString& password);
HttpRequest A2(const QString& base, const QString& username, const QString& password);
HttpRequest A3(const QString& server);
HttpRequest A4(const QString& server);
HttpRequest A5(const QString& server, const QString& username, const QString& password);

HttpRequest T1(const QString& server);
HttpRequest T2(const QString& server, const QString& trackId);
HttpRequest T3(const QString& server, const QString& trackId, const QString& title,
               const QString& artist, const QString& album, const QString& genre);
QueuedAction T4(const QString& trackId, bool enabled);
QueuedAction T5(const QString& trackId, bool enabled);

HttpRequest P1(const QString& server);
HttpRequest P2(const QString& server, const QString& playlistId);
HttpRequest P3(const QString& server, const QString& name);
QueuedAction P4(const QString& playlistId, const QStringList& trackIds);

HttpRequest S1(const QString& server);
HttpRequest S2(const QString& server);
HttpRequest S3(const QString& server);

QueuedAction E1(const Json& event);

HttpRequest R1(const QString& server, double discovery);

HttpRequest U1(const QString& server, const QString& name, qint64 bytes);
HttpRequest U2(const QString& server, const QString& uploadId, qint64 offset, QByteArray chunk);
HttpRequest U3(const QString& server, const QString& uploadId);
HttpRequest U4(const QString& server, const QString& uploadId);

HttpRequest D1(const QString& server, const QString& query, std::shared_ptr<CancelToken> cancel);
HttpRequest D2(const QString& server, const QString& url);
// The address of a resolved preview: the server followed by its "stream_path".
HttpRequest D3(const QString& server, const QString& streamPath);
HttpRequest D4(const QString& server, const QString& url);

// A queued action as the request sync() sends for it.
HttpRequest replay(const QString& server, const QString& method, const QString& route,
                   const Json& payload);

} // namespace routes
