#pragma once

#include "models/json.h"
#include "models/records.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <optional>
#include <utility>

class QTcpSocket;

// A programmable stand-in for the music server, speaking real HTTP/1.1 on
// 127.0.0.1: persistent connections, Content-Length and chunked request
// bodies, byte ranges on the audio routes. It serves every route the player
// uses from in-memory state that tests set and inspect directly, records each
// request, and can be told to fail a route (status, body, content type, delay,
// dropped connection) or to redirect a path.
//
// Answers: objects and arrays as "application/json"; routes whose answer the
// player ignores get 204 without a body; refusals are {"error": text} with
// 400 (bad body, bad credentials), 401 (missing or unknown token), 403 (not
// an administrator), 404 (unknown route or identifier), 405 (known path,
// other method), 409 (upload offset or name conflicts), 413 (chunk above
// "chunk_bytes"), 416 (bad range).
class FakeServer : public QObject {
    Q_OBJECT

public:
    struct Fault {
        // A constructor rather than an aggregate, so {503} and {503, body}
        // leave the rest at their defaults without warnings.
        Fault(int status = 0, QByteArray body = {}, QByteArray contentType = "application/json",
              int delayMs = 0, bool drop = false, int times = -1)
            : status(status)
            , body(std::move(body))
            , contentType(std::move(contentType))
            , delayMs(delayMs)
            , drop(drop)
            , times(times) {}

        // 0 answers normally (after delayMs); otherwise this status with body.
        int status = 0;
        QByteArray body;
        QByteArray contentType = "application/json";
        int delayMs = 0;
        // Closes the connection without answering (after delayMs). Qt's client
        // sends a GET again by itself when its connection closes before any
        // answer, so a dropped GET may arrive twice; the player's other
        // requests go out once.
        bool drop = false;
        // How many matching requests it applies to; -1 for all of them.
        int times = -1;
        // With delayMs: the answer is made when the request arrives and sent
        // after the delay, as a server whose answer was on its way while
        // later requests changed its state.
        bool stale = false;
        // At 0 or more: the normal answer's headers and this many bytes of
        // its body, then the connection closes, as a server or proxy that
        // died mid-answer. With announceLength false the answer has no
        // Content-Length, so its end is only the connection's end.
        qint64 cutAfter = -1;
        bool announceLength = true;
        // With drop: the request takes effect (a playlist made, a chunk kept)
        // and only its answer is lost, as when a connection breaks on the
        // way back.
        bool acted = false;
    };

    struct Recorded {
        QByteArray method;
        QByteArray path; // as sent, without the query
        QUrlQuery query;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;                      // chunked bodies already joined
        QByteArray route;                     // "T1" … ; empty when unknown
        int connection = 0;                   // which TCP connection carried it, from 1
    };

    struct Playlist {
        QString id;
        QString name;
        QStringList trackIds;
    };

    explicit FakeServer(QObject* parent = nullptr);
    ~FakeServer() override;

    // 0 picks a free port.
    bool listen(quint16 port = 0);
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>", without a trailing "/".
    [[nodiscard]] QString baseUrl() const;
    [[nodiscard]] QUrl url(const QString& pathAndQuery) const;

    // A fault is keyed by a route key ("T1") or by an exact path. Faults apply
    // in the order they were added; one that has used up its times is gone.
    void fail(const QByteArray& routeKey, Fault fault);
    void clearFaults();
    // Asked for every request no scripted fault matched: a fault to apply,
    // or none to answer normally. For soak tests that fail at random.
    std::function<std::optional<Fault>(const Recorded&)> chaos;
    // Answers requests for this exact path (any method) with a redirect.
    void redirect(const QByteArray& path, const QByteArray& location, int status = 302);
    void clearRedirects();

    [[nodiscard]] const QList<Recorded>& requests() const { return m_requests; }
    [[nodiscard]] QList<Recorded> requestsFor(const QByteArray& routeKey) const;
    void clearRequests();
    // Requests held back by a delay whose client closed the connection
    // before the answer began: what a cancelled request looks like here.
    [[nodiscard]] const QList<Recorded>& aborted() const { return m_aborted; }
    // Connections accepted so far.
    [[nodiscard]] int connectionCount() const { return m_connectionCount; }

    // The route key of a request, or empty when no route has this method and path.
    static QByteArray routeKey(const QByteArray& method, const QByteArray& path);

    // The first account. Its name is matched without regard to case and
    // answered in this spelling. Bad credentials are refused with 400 so the
    // player shows the server's text rather than its "session expired" line.
    QString username = QStringLiteral("anna");
    QString password = QStringLiteral("correct horse battery staple");
    bool isAdmin = false;
    // Further accounts (A2, A5): name -> password; never administrators.
    QMap<QString, QString> users;
    // The token issued by the latest sign-in; a token set here by a test is
    // accepted for `username`. Earlier tokens stay valid until signed out.
    QString token;

    // The library. T1 answers each track's server form (without "local_path"
    // and "demo"; "liked" also true when its id is in `liked`).
    QList<Track> tracks;
    // Track id -> audio served by T2. Generated tracks without an entry get a
    // WAV tone of exactly their byte size.
    QMap<QString, QByteArray> audio;
    QList<Playlist> playlists;
    QSet<QString> liked, hidden;
    // E1: by event "id", the latest wins.
    QMap<QString, Json> events;
    // S1 and S2 answer these; an empty one is computed instead (statistics
    // from `events`, storage from the tracks' sizes and storageLimitBytes).
    JsonObject stats;
    JsonObject storage;
    qint64 storageLimitBytes = qint64(50) * 1024 * 1024 * 1024;
    // S3.
    JsonArray embeddings;
    // R1: {"track", "reason"} items; hidden tracks are left out, "limit" honoured.
    QList<Json> recommendations;

    // Uploads: U1 answers this chunk size; U3 adds a Track named after the
    // file and keeps the bytes here (file name -> bytes) and in `audio`.
    qint64 uploadChunkBytes = 1024 * 1024;
    QMap<QString, QByteArray> uploaded;

    // Discovery: D1 answers {"items": externalItems, "providers": providers}
    // ("providers" left out when unset). D2 and D4 know the "url"s of
    // externalItems; D2 opens a D3 path serving externalAudio[url] (a tone
    // when absent); D4 adds a Track and records the url.
    JsonArray externalItems;
    std::optional<Json> providers = Json(JsonArray{});
    QMap<QString, QByteArray> externalAudio;
    QStringList importedUrls;

    // Audio answers (T2, D3) trickle out at this rate when above 0, so a
    // download is still running when a test looks at it.
    qint64 audioBytesPerSecond = 0;
    // Off keeps memory flat for a long-running server.
    bool recordRequests = true;

    // A deterministic library: tracks with realistic fields, playlists of
    // 10–40 tracks, embeddings ("clap-512") for every third track, statistics
    // for the last 14 UTC days, storage figures, recommendations and a few
    // outside search results. Replaces what was there.
    void generateLibrary(int trackCount, int playlistCount, quint32 seed = 1);

    // A track's server form, as T1 answers it.
    [[nodiscard]] Json serverTrack(const Track& track) const;
    // The statistics object computed from `events`.
    [[nodiscard]] JsonObject statsFromEvents() const;

signals:
    void requestReceived(const FakeServer::Recorded& request);
    void requestAborted(const FakeServer::Recorded& request);

private:
    struct Connection;
    struct Response {
        int status = 200;
        QByteArray contentType;
        QList<std::pair<QByteArray, QByteArray>> headers;
        // The body: either bytes, or a length with a reader for streamed audio.
        QByteArray body;
        qint64 streamSize = -1;
        std::function<QByteArray(qint64 from, qint64 length)> read;
        bool paced = false;
    };
    struct Upload {
        QString name;
        qint64 bytes = 0;
        QByteArray data;
    };

    void accept();
    void readFrom(QTcpSocket* socket);
    void process(Connection& c);
    bool parseRequest(Connection& c, Recorded& out, bool& keepAlive);
    void dispatch(QTcpSocket* socket, Recorded request, bool keepAlive);
    void answer(QTcpSocket* socket, const Recorded& request, bool keepAlive);
    void send(QTcpSocket* socket, const Recorded& request, Response response, bool keepAlive);
    void sendCut(QTcpSocket* socket, Response response, const Fault& fault);
    void pump(QTcpSocket* socket, bool tick = false);
    void finishAnswer(QTcpSocket* socket);

    Response route(const Recorded& request);
    Response audioAnswer(const Recorded& request, const QString& key, const QString& format);
    [[nodiscard]] std::optional<QString> accountOf(const Recorded& request) const;
    [[nodiscard]] std::optional<QString> findAccount(const QString& name) const;
    QString issueToken(const QString& account);
    QString newTrackId();
    int trackIndex(const QString& id) const;

    QTcpServer m_server;
    QHash<QTcpSocket*, Connection*> m_connections;
    int m_connectionCount = 0;
    QList<Recorded> m_aborted;
    QList<std::pair<QByteArray, Fault>> m_faults;
    QMap<QByteArray, std::pair<QByteArray, int>> m_redirects;
    QList<Recorded> m_requests;
    QMap<QString, QString> m_sessions; // token -> account
    QMap<QString, Upload> m_uploads;
    QMap<QByteArray, QString> m_streams; // D3 path -> url
    QMap<QString, int> m_tones;          // generated track id -> its tone's pitch
    int m_nextNumber = 1;
};
