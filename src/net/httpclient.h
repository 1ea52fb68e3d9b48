#pragma once

#include "models/json.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QIODevice;

// A failure of a server request: no answer at all (refused, dropped, timed
// out, cancelled) or an answer with a failing status. Everything else that
// can go wrong in the player is not an HttpError.
class HttpError : public std::runtime_error {
public:
    enum class Kind {
        NoResponse,
        TimedOut,
        Cancelled,
        Status,
        // The connection broke while a successful answer was arriving.
        Interrupted,
        TooManyRedirects,
        // A redirect down from https, or to something other than http(s).
        InsecureRedirect,
        // A redirect that would carry a request body to another origin.
        CrossOriginRedirect,
    };

    HttpError(Kind kind, const std::string& what, std::optional<int> status = std::nullopt,
              std::optional<Json> body = std::nullopt)
        : std::runtime_error(what)
        , m_kind(kind)
        , m_status(status)
        , m_body(std::move(body)) {}

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The HTTP status when the server answered.
    [[nodiscard]] const std::optional<int>& status() const { return m_status; }
    // The decoded body, present only for an answer with a JSON content type.
    [[nodiscard]] const std::optional<Json>& body() const { return m_body; }

private:
    Kind m_kind;
    std::optional<int> m_status;
    std::optional<Json> m_body;
};

// Lets the caller abort a running request; the request then fails as cancelled.
class CancelToken {
public:
    void cancel();
    [[nodiscard]] bool cancelled() const { return m_cancelled; }

private:
    friend class HttpClient;
    bool m_cancelled = false;
    std::function<void()> m_abort;
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    // Sent as its JSON text with "Content-Type: application/json".
    std::optional<Json> json;
    // Sent as it is, with the headers the caller gives (upload chunks).
    QByteArray rawBody;
    QList<QPair<QByteArray, QByteArray>> headers;
    std::chrono::seconds receiveTimeout{30};
    std::shared_ptr<CancelToken> cancel;
    // Download the answer body into this device instead of memory, reporting
    // progress (received, total or -1) as it arrives.
    QIODevice* sink = nullptr;
    std::function<void(qint64, qint64)> progress;
    // Stops at the headers of the first answer that is not a redirect, without
    // reading its body: for finding out where an address leads.
    bool headersOnly = false;
};

struct HttpResponse {
    int status = 0;
    // Where the answer came from, after the redirects.
    QUrl url;
    QByteArray contentType;
    // The decoded body for JSON content types; absent for other types and
    // for an empty body.
    std::optional<Json> json;
    // The raw body (empty when it went to a sink).
    QByteArray body;
    // The declared length, absent when the server sent none or compressed it.
    std::optional<qint64> contentLength;

    // The body as the JSON shape the caller expects; anything else (another
    // content type, another shape) throws RecordError, as a malformed answer.
    [[nodiscard]] const Json& expect(Json::Type type) const;
};

// The client every server request goes through: time-outs for connecting,
// sending and receiving, redirects followed by hand (at most five, only to
// http(s), never from https to http, without the token when they leave the
// server's origin, and never with a request body to another origin), and
// JSON answers decoded off the UI thread when they are large.
//
// GET and HEAD go over Qt's persistent connections. Every other method
// changes something on the server and goes out exactly once, on a
// connection of its own: Qt sends a request again by itself when its
// connection closes before the answer, and a second "create" makes a second
// playlist, a second upload chunk lands at an offset the server has left.
// Here a connection lost before the answer fails the request like any other
// lost connection.
class HttpClient {
public:
    static constexpr std::chrono::seconds connectTimeout{8};
    static constexpr std::chrono::seconds sendTimeout{300};
    static constexpr std::chrono::seconds receiveTimeout{30};
    static constexpr int maxRedirects = 5;

    HttpClient();
    // Over a manager of the caller's, such as one that answers in-process:
    // every request goes through it, as it has no connection of Qt's to be
    // sent again on.
    explicit HttpClient(std::unique_ptr<QNetworkAccessManager> manager);
    ~HttpClient();

    // Completes with a 2xx answer; throws HttpError for everything else.
    QCoro::Task<HttpResponse> send(HttpRequest request);

    [[nodiscard]] QNetworkAccessManager* manager() const { return m_manager.get(); }
    [[nodiscard]] bool closed() const { return m_closed; }
    // Shortens every phase's time-out to at most this; the fault tests use
    // it to reach the time-out paths in milliseconds instead of minutes.
    std::chrono::milliseconds timeoutCap = std::chrono::milliseconds::max();
    // Aborts whatever is running; later requests fail at once.
    void close();

private:
    HttpClient(std::unique_ptr<QNetworkAccessManager> manager, bool managerOnly);
    struct Attempt;
    struct Hop;
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // send() is a loop of three steps: an attempt (one request and its
    // answer), then either the next attempt a redirect leads to, or the
    // answer decoded for the caller.
    static Attempt firstAttempt(const HttpRequest& request);
    // One request and its answer, or an HttpError when none came; a redirect
    // is an answer like any other here.
    QCoro::Task<Hop> attempt(const Attempt& next, const HttpRequest& request);
    // Where a redirect leads, as the next attempt: the method and body it
    // keeps, and the headers it may carry there. Throws HttpError when the
    // redirect may not be followed.
    static Attempt redirected(Attempt from, const Hop& hop, int redirects,
                              const HttpRequest& request);
    // The answer as the caller gets it: the body decoded, and an HttpError
    // for a status other than 2xx.
    static QCoro::Task<HttpResponse> decodeAnswer(Hop hop, QUrl url, const HttpRequest& request);
    // One request over Qt's shared connections.
    QCoro::Task<Hop> exchangeShared(const QUrl& url, const QByteArray& method,
                                    const Headers& headers, const QByteArray& body,
                                    const HttpRequest& request);
    // One request on a connection opened for it alone and never sent again
    // (http1.cpp).
    QCoro::Task<Hop> exchangeAlone(const QUrl& url, const QByteArray& method,
                                   const Headers& headers, const QByteArray& body,
                                   const HttpRequest& request);
    [[nodiscard]] std::chrono::milliseconds phase(std::chrono::milliseconds limit) const {
        return std::min(limit, timeoutCap);
    }

    std::unique_ptr<QNetworkAccessManager> m_manager;
    // Parent of the connections exchangeAlone opens, so that close() finds them.
    std::unique_ptr<QObject> m_alone;
    bool m_managerOnly = false;
    bool m_closed = false;
};

// The origin (scheme, host, port) of an address, for comparing where a
// request goes with where the token may go.
[[nodiscard]] QString originOf(const QUrl& url);

// The one place the access token is put on anything that leaves the player,
// requests and audio streams alike: the "Authorization" value for `target`
// when it is the server's own origin and there is a token, nothing otherwise.
[[nodiscard]] std::optional<QByteArray> authorizationFor(const QUrl& target, const QString& server,
                                                         const QString& token);
