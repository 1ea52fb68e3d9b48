#include "net/routes.h"

namespace routes {
namespace {

using namespace std::chrono_literals;

HttpRequest request(const char* method, const QString& base, const QString& path,
                    std::optional<Json> json = std::nullopt) {
    HttpRequest r;
    r.method = method;
    r.url = QUrl(base + path);
    r.json = std::move(json);
    return r;
}

Json credentials(const QString& username, const QString& password) {
    return Json(JsonObject{{QStringLiteral("username"), username.trimmed()},
                           {QStringLiteral("password"), password}});
}

Json enabled(bool value) {
    return Json(JsonObject{{QStringLiteral("enabled"), value}});
}

Json urlBody(const QString& url) {
    return Json(JsonObject{{QStringLiteral("url"), url}});
}

} // namespace

HttpRequest A1(const QString& base, const QString& username, const QString& password) {
    return request("POST", base, QStringLiteral("/api/auth/login"),
                   credentials(username, password));
}

HttpRequest A2(const QString& base, const QString& username, const QString& password) {
    return request("POST", base, QStringLiteral("/api/auth/register"),
                   credentials(username, password));
}

HttpRequest A3(const QString& server) {
    return request("GET", server, QStringLiteral("/api/auth/me"));
}

HttpRequest A4(const QString& server) {
    return request("POST", server, QStringLiteral("/api/auth/logout"));
}

HttpRequest A5(const QString& server, const QString& username, const QString& password) {
    return request("POST", server, QStringLiteral("/api/admin/users"),
                   credentials(username, password));
}

HttpRequest T1(const QString& server) {
    HttpRequest r = request("GET", server, QStringLiteral("/api/tracks"));
    r.url.setQuery(QStringLiteral("limit=5000"));
    return r;
}

HttpRequest T2(const QString& server, const QString& trackId) {
    return request("GET", server,
                   QStringLiteral("/api/tracks/") + trackId + QStringLiteral("/stream"));
}

HttpRequest T3(const QString& server, const QString& trackId, const QString& title,
               const QString& artist, const QString& album, const QString& genre) {
    return request("PUT", server, QStringLiteral("/api/tracks/") + trackId,
                   Json(JsonObject{{QStringLiteral("title"), title.trimmed()},
                                   {QStringLiteral("artist"), artist.trimmed()},
                                   {QStringLiteral("album"), album.trimmed()},
                                   {QStringLiteral("genre"), genre.trimmed()}}));
}

QueuedAction T4(const QString& trackId, bool value) {
    return {QStringLiteral("like-") + trackId, QStringLiteral("PUT"),
            QStringLiteral("/api/tracks/") + trackId + QStringLiteral("/like"), enabled(value)};
}

QueuedAction T5(const QString& trackId, bool value) {
    return {QStringLiteral("hide-") + trackId, QStringLiteral("PUT"),
            QStringLiteral("/api/tracks/") + trackId + QStringLiteral("/hide"), enabled(value)};
}

HttpRequest P1(const QString& server) {
    return request("GET", server, QStringLiteral("/api/playlists"));
}

HttpRequest P2(const QString& server, const QString& playlistId) {
    return request("GET", server, QStringLiteral("/api/playlists/") + playlistId);
}

HttpRequest P3(const QString& server, const QString& name) {
    return request("POST", server, QStringLiteral("/api/playlists"),
                   Json(JsonObject{{QStringLiteral("name"), name.trimmed()}}));
}

QueuedAction P4(const QString& playlistId, const QStringList& trackIds) {
    JsonArray ids;
    ids.reserve(std::size_t(trackIds.size()));
    for (const QString& id : trackIds)
        ids.emplace_back(id);
    return {QStringLiteral("mix-") + playlistId, QStringLiteral("PUT"),
            QStringLiteral("/api/playlists/") + playlistId,
            Json(JsonObject{{QStringLiteral("track_ids"), std::move(ids)}})};
}

HttpRequest S1(const QString& server) {
    return request("GET", server, QStringLiteral("/api/stats"));
}

HttpRequest S2(const QString& server) {
    return request("GET", server, QStringLiteral("/api/storage"));
}

HttpRequest S3(const QString& server) {
    return request("GET", server, QStringLiteral("/api/offline/embeddings"));
}

QueuedAction E1(const Json& event) {
    return {QStringLiteral("event-") + event[u"id"].toString(), QStringLiteral("POST"),
            QStringLiteral("/api/events"),
            Json(JsonObject{{QStringLiteral("events"), JsonArray{event}}})};
}

HttpRequest R1(const QString& server, double discovery) {
    HttpRequest r = request("GET", server, QStringLiteral("/api/recommendations"));
    // Written with a fraction, as the server reads it: 0.45, 1.0.
    r.url.setQuery(QStringLiteral("discovery=") + QString::fromLatin1(Json(discovery).dump()) +
                       QStringLiteral("&limit=24"),
                   QUrl::StrictMode);
    return r;
}

HttpRequest U1(const QString& server, const QString& name, qint64 bytes) {
    return request(
        "POST", server, QStringLiteral("/api/uploads"),
        Json(JsonObject{{QStringLiteral("name"), name}, {QStringLiteral("bytes"), bytes}}));
}

HttpRequest U2(const QString& server, const QString& uploadId, qint64 offset, QByteArray chunk) {
    HttpRequest r = request("PUT", server, QStringLiteral("/api/uploads/") + uploadId);
    r.headers = {{"Upload-Offset", QByteArray::number(offset)},
                 {"Content-Type", "application/octet-stream"},
                 {"Content-Length", QByteArray::number(chunk.size())}};
    r.rawBody = std::move(chunk);
    return r;
}

HttpRequest U3(const QString& server, const QString& uploadId) {
    return request("POST", server,
                   QStringLiteral("/api/uploads/") + uploadId + QStringLiteral("/complete"));
}

HttpRequest U4(const QString& server, const QString& uploadId) {
    return request("DELETE", server, QStringLiteral("/api/uploads/") + uploadId);
}

HttpRequest D1(const QString& server, const QString& query, std::shared_ptr<CancelToken> cancel) {
    HttpRequest r = request("GET", server, QStringLiteral("/api/discovery/search"));
    // Encoded whole, so "&", "+" and "#" in the text stay part of it.
    r.url.setQuery(QStringLiteral("q=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(query.trimmed())),
                   QUrl::StrictMode);
    r.receiveTimeout = 75s;
    r.cancel = std::move(cancel);
    return r;
}

HttpRequest D2(const QString& server, const QString& url) {
    HttpRequest r = request("POST", server, QStringLiteral("/api/discovery/resolve"), urlBody(url));
    r.receiveTimeout = 75s;
    return r;
}

HttpRequest D3(const QString& server, const QString& streamPath) {
    return request("GET", server, streamPath);
}

HttpRequest D4(const QString& server, const QString& url) {
    HttpRequest r = request("POST", server, QStringLiteral("/api/discovery/import"), urlBody(url));
    r.receiveTimeout = 240s;
    return r;
}

HttpRequest replay(const QString& server, const QString& method, const QString& route,
                   const Json& payload) {
    return request(method.toLatin1().constData(), server, route, payload);
}

} // namespace routes
