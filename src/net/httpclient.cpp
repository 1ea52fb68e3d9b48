/*
 * Turns a caller's request into a decoded answer, following redirects one attempt at a time.
 * send() drives the loop: attempt() runs one exchange and returns a Hop; a Hop with a location
 * becomes the next Attempt through redirected(), and one without goes to decodeAnswer(). The
 * headers of each attempt are built afresh from the caller's request, so what is withheld from one
 * origin is not lost for the next. m_closed and the cancel token are checked before each attempt,
 * and while an exchange waits, the token holds the function that aborts it. Failures leave as
 * exceptions from the step that meets them.
 */
#include "net/httpclient.h"
#include "models/records.h"
#include "net/httpclient_p.h"
#include "platform/platformerror.h"

#include <QAbstractSocket>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QIODevice>
#include <QNetworkReply>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

using http::isHttps;
using http::isRedirect;

namespace {

// Answers this large are decoded on a worker thread (the library, the
// embeddings), so the window keeps drawing meanwhile.
constexpr qsizetype kDecodeOffThreadBytes = 256 * 1024;

// Parameters are cut off before comparing: "application/problem+json; charset=utf-8" becomes
// "application/problem+json" and matches by its suffix. An empty type is not JSON.
bool isJsonType(QByteArray type) {
    const qsizetype semicolon = type.indexOf(';');
    if (semicolon >= 0)
        type.truncate(semicolon);
    type = type.trimmed().toLower();
    return type == "application/json" || type == "text/json" || type.endsWith("+json");
}

// Broken text is reported as a flag instead of an exception, because whether it matters depends on
// the status, which only decodeAnswer() knows.
struct Decoded {
    std::optional<Json> json;
    bool broken = false;
};

// Touches no client state, so the same function serves both the direct call and the worker thread.
Decoded decode(const QByteArray& text) {
    Decoded d;
    try {
        d.json = Json::parse(text);
    } catch (const JsonError&) {
        d.broken = true;
    }
    return d;
}

// A reply must not be deleted while it is still emitting a signal, and the coroutine that owns it
// may be resumed from one; deleteLater() waits for the event loop.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        if (reply)
            reply->deleteLater();
    }
};

bool isHttp(const QUrl& url) {
    return url.scheme().compare(u"http", Qt::CaseInsensitive) == 0;
}

// The caller's headers as one attempt sends them. The token never leaves
// the origin it was given for; a JSON body's content type is ours.
QList<QPair<QByteArray, QByteArray>> headersFor(const HttpRequest& request, bool sameOrigin,
                                                bool jsonBody) {
    QList<QPair<QByteArray, QByteArray>> headers;
    for (const auto& [name, value] : std::as_const(request.headers)) {
        // For another origin only this header is held back; the caller's other headers still go
        // along.
        if (!sameOrigin && name.compare("authorization", Qt::CaseInsensitive) == 0)
            continue;
        // Dropped here so that the value appended below is the only Content-Type sent.
        if (jsonBody && name.compare("content-type", Qt::CaseInsensitive) == 0)
            continue;
        headers.append(qMakePair(name, value));
    }
    if (jsonBody)
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return headers;
}

} // namespace

// The default port is filled in, so an https address without a port and the same one with port 443
// give equal strings. Case is folded for scheme and host. A scheme other than http or https
// without a port gets -1.
QString originOf(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1);
    return scheme + QStringLiteral("://") + url.host().toLower() + u':' + QString::number(port);
}

std::optional<QByteArray> authorizationFor(const QUrl& target, const QString& server,
                                           const QString& token) {
    if (server.isEmpty() || token.isEmpty() || !target.isValid())
        return std::nullopt;
    // Only scheme, host and port are compared, so a path in the server's address does not matter,
    // while a different port is enough to withhold the token.
    if (originOf(target) != originOf(QUrl(server)))
        return std::nullopt;
    return QByteArrayLiteral("Bearer ") + token.toUtf8();
}

void CancelToken::cancel() {
    // Set before the abort, which may wake the exchange that then reads this flag to tell a
    // cancellation from a lost connection. Nothing here resets it, so a token used once also stops
    // later requests that carry it.
    m_cancelled = true;
    if (m_abort)
        m_abort();
}

// The reference points into this response and is valid only as long as the response is. A missing
// body is refused just like one of another type.
const Json& HttpResponse::expect(Json::Type type) const {
    if (!json || json->type() != type)
        throw RecordError(std::string("the server's answer is not ") + jsonTypeName(type));
    return *json;
}

// One request of the chain send() follows through redirects.
struct HttpClient::Attempt {
    QUrl url;
    QByteArray method;
    Headers headers;
    QByteArray body;
    // The body is the caller's JSON text, so its content type is ours.
    bool jsonBody = false;
};

HttpClient::HttpClient()
    : HttpClient(std::make_unique<QNetworkAccessManager>(), false) {}

HttpClient::HttpClient(std::unique_ptr<QNetworkAccessManager> manager)
    : HttpClient(std::move(manager), true) {}

// `managerOnly` decides the route in attempt(): when false, methods other than GET and HEAD get a
// socket of their own; when true, all of them go through the given manager.
HttpClient::HttpClient(std::unique_ptr<QNetworkAccessManager> manager, bool managerOnly)
    : m_manager(std::move(manager))
    , m_alone(std::make_unique<QObject>())
    , m_managerOnly(managerOnly) {
    // Redirects are followed by send() itself, which knows where the token may go.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// Aborting here, while the manager and m_alone still exist, lets running exchanges end through
// their usual signals.
HttpClient::~HttpClient() {
    close();
}

void HttpClient::close() {
    if (m_closed)
        return;
    // Set before the aborts, since an exchange they wake, or a redirect about to start another
    // attempt, checks it. A second call returns early.
    m_closed = true;
    for (QNetworkReply* reply : m_manager->findChildren<QNetworkReply*>())
        reply->abort();
    for (QAbstractSocket* socket : m_alone->findChildren<QAbstractSocket*>())
        socket->abort();
}

// The request is taken by value so that it lives in this coroutine's frame: the steps below hold
// references to it across their suspensions.
QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    Attempt next = firstAttempt(request);
    for (int redirects = 0;; ++redirects) {
        // (Named first: see async/tasks.h.)
        QCoro::Task<Hop> attempting = attempt(next, request);
        Hop hop = co_await attempting;
        // Only a redirect fills in the location, so a null one marks the final answer.
        if (hop.location.isNull()) {
            QCoro::Task<HttpResponse> decoding = decodeAnswer(std::move(hop), next.url, request);
            HttpResponse response = co_await decoding;
            co_return response;
        }
        next = redirected(std::move(next), hop, redirects, request);
    }
}

HttpClient::Attempt HttpClient::firstAttempt(const HttpRequest& request) {
    Attempt first;
    first.url = request.url;
    first.method = request.method;
    first.jsonBody = request.json.has_value();
    // JSON takes precedence: when both are given, rawBody is not sent.
    first.body = first.jsonBody ? request.json->dump() : request.rawBody;
    // The first address defines the origin the caller's credentials are meant for, so nothing is
    // withheld here.
    first.headers = headersFor(request, true, first.jsonBody);
    return first;
}

QCoro::Task<HttpClient::Hop> HttpClient::attempt(const Attempt& next, const HttpRequest& request) {
    // These two checks catch a close or a cancellation that falls between two redirects, when no
    // exchange is running that could be aborted.
    if (m_closed)
        throw HttpError(HttpError::Kind::NoResponse, "the HTTP client is closed");
    if (request.cancel && request.cancel->cancelled())
        throw HttpError(HttpError::Kind::Cancelled, "cancelled");
    Hop hop;
    // (Named first: see async/tasks.h.)
    if (next.method == "GET" || next.method == "HEAD" || m_managerOnly) {
        QCoro::Task<Hop> exchange =
            exchangeShared(next.url, next.method, next.headers, next.body, request);
        hop = co_await exchange;
    } else {
        QCoro::Task<Hop> exchange =
            exchangeAlone(next.url, next.method, next.headers, next.body, request);
        hop = co_await exchange;
    }
    co_return hop;
}

HttpClient::Attempt HttpClient::redirected(Attempt from, const Hop& hop, int redirects,
                                           const HttpRequest& request) {
    const int status = hop.status;
    // The count starts at 0, so with a maximum of 5 the values 0 to 4 are followed and the sixth
    // redirect throws.
    if (redirects == maxRedirects)
        throw HttpError(HttpError::Kind::TooManyRedirects, "too many redirects", status);
    // A relative location is resolved against the address that sent it, not the first one: "c"
    // received from "/a/b" leads to "/a/c".
    const QUrl next = from.url.resolved(QUrl::fromEncoded(hop.location));
    // Anything but http(s) would be the reader's own files or another
    // protocol; and once on https, the rest of the way stays encrypted.
    if (!(isHttps(next) || (isHttp(next) && !isHttps(from.url))))
        throw HttpError(HttpError::Kind::InsecureRedirect,
                        "refusing a redirect from " + from.url.scheme().toStdString() + " to " +
                            next.scheme().toStdString(),
                        status);
    // What the caller sends (credentials, a playlist, a chunk of a file) is
    // for the server it addressed, even when a redirect turns it into a GET.
    const QString origin = originOf(request.url);
    const bool carriesBody = request.json.has_value() || !request.rawBody.isEmpty();
    if (carriesBody && originOf(next) != origin)
        throw HttpError(HttpError::Kind::CrossOriginRedirect,
                        "refusing to send a request body to another origin", status);
    // A 303 turns every method into GET, while 301 and 302 do so only for POST. A PUT answered
    // with 302 therefore stays a PUT and keeps its body. An attempt turned into GET also moves to
    // the shared connections.
    if (status == 303 || ((status == 301 || status == 302) && from.method == "POST")) {
        from.method = "GET";
        from.body.clear();
        from.jsonBody = false;
    }
    from.url = next;
    // Compared with the first address rather than the previous one, so a chain that leaves the
    // origin and comes back carries the token again on its return.
    from.headers = headersFor(request, originOf(next) == origin, from.jsonBody);
    return from;
}

// The hop and the address are copies held by this frame, and the function is static, so waiting
// for the worker thread does not depend on the client.
QCoro::Task<HttpResponse> HttpClient::decodeAnswer(Hop hop, QUrl url, const HttpRequest& request) {
    const int status = hop.status;
    const bool success = status >= 200 && status < 300;
    HttpResponse response;
    response.status = status;
    response.url = url;
    response.contentType = hop.contentType;
    response.contentLength = hop.contentLength;
    response.body = std::move(hop.body);
    // This flag is set only for 2xx answers, so leaving early skips no status check.
    if (hop.stoppedAtHeaders)
        co_return response;
    // Checks a download against its declared length: 900 bytes written of 1000 announced is an
    // interruption. Without a declared length there is nothing to compare.
    if (request.sink && success && response.contentLength && hop.written != *response.contentLength)
        throw HttpError(HttpError::Kind::Interrupted,
                        "the answer ended after " + std::to_string(hop.written) + " of " +
                            std::to_string(*response.contentLength) + " bytes",
                        status);

    // An empty body of a JSON type is not treated as broken; the response simply has no decoded
    // value.
    if (isJsonType(response.contentType) && !response.body.isEmpty()) {
        Decoded decoded;
        // The limit is 262144 bytes, and an answer of exactly that size already goes to the
        // worker.
        if (response.body.size() >= kDecodeOffThreadBytes) {
            // (Named first: see async/tasks.h.)
            QFuture<Decoded> parsing = QtConcurrent::run(decode, response.body);
            decoded = co_await parsing;
        } else {
            decoded = decode(response.body);
        }
        // A success whose body is broken fails its caller's shape check;
        // a failure simply carries no decoded body.
        if (decoded.broken && success)
            throw RecordError("the server's answer is not valid JSON");
        response.json = std::move(decoded.json);
    }
    // Comes after decoding so that the exception can carry the server's JSON explanation.
    if (!success)
        throw HttpError(HttpError::Kind::Status, "the server answered " + std::to_string(status),
                        status, response.json);
    co_return response;
}

// Hands the request to the manager and waits for the reply to finish. Several handlers below end
// it early with abort(), and each first records its reason in a local or the token, because the
// reply itself does not say who aborted it. The checks after the wait turn those reasons into
// exceptions.
QCoro::Task<HttpClient::Hop> HttpClient::exchangeShared(const QUrl& url, const QByteArray& method,
                                                        const Headers& headers,
                                                        const QByteArray& body,
                                                        const HttpRequest& request) {
    QNetworkRequest nr(url);
    for (const auto& [name, value] : headers)
        nr.setRawHeader(name, value);

    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        m_manager->sendCustomRequest(nr, method, body));
    QNetworkReply* r = reply.get();

    // One timer for the three phases: connecting (until the first bytes
    // of the request are out), sending the body, and receiving, where any
    // arriving data restarts the wait.
    bool timedOut = false;
    bool sinkFailed = false;
    Hop hop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, r, [&timedOut, r] {
        timedOut = true;
        r->abort();
    });
    deadline.start(phase(connectTimeout));
    bool sending = false;
    QObject::connect(r, &QNetworkReply::uploadProgress, &deadline, [&](qint64 sent, qint64) {
        // Only the first bytes sent start this phase. Later progress does not restart it, so the
        // limit holds for the whole body and not for each piece.
        if (sent > 0 && !sending) {
            sending = true;
            deadline.start(phase(sendTimeout));
        }
    });
    const auto receiving = [this, &deadline, &request] {
        deadline.start(phase(request.receiveTimeout));
    };
    QObject::connect(r, &QNetworkReply::requestSent, &deadline, receiving);
    QObject::connect(r, &QNetworkReply::metaDataChanged, &deadline, receiving);
    if (request.headersOnly) {
        QObject::connect(r, &QNetworkReply::metaDataChanged, &deadline, [&hop, r] {
            // A refusal is read whole, for the server's own text.
            const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status < 200 || status >= 300)
                return;
            // Recorded before the abort, which makes the reply finish with an error; the check for
            // a broken answer below must not count this one.
            hop.stoppedAtHeaders = true;
            r->abort();
        });
    }
    QObject::connect(r, &QNetworkReply::downloadProgress, &deadline,
                     [&](qint64 received, qint64 total) {
                         // The wait restarts for every answer, but progress is passed on only for
                         // downloads into a sink.
                         receiving();
                         if (request.progress && request.sink)
                             request.progress(received, total);
                     });
    if (request.sink) {
        QObject::connect(r, &QNetworkReply::readyRead, &deadline, [&] {
            // Only a successful answer is the file; anything else is read whole below.
            const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status < 200 || status >= 300)
                return;
            // Each piece is written as it arrives, so a large download is not gathered in memory
            // first.
            const QByteArray chunk = r->readAll();
            if (request.sink->write(chunk) != chunk.size()) {
                sinkFailed = true;
                r->abort();
            }
            // The running total that decodeAnswer() compares with the declared length.
            hop.written += chunk.size();
        });
    }
    if (request.cancel)
        request.cancel->m_abort = [r] { r->abort(); };

    // -1 means no limit of its own here, which leaves `deadline` in charge of all time-outs.
    co_await qCoro(r).waitForFinished(std::chrono::milliseconds(-1));

    deadline.stop();
    // The function holds a plain pointer to the reply, which goes away with this exchange, while
    // the token may live on.
    if (request.cancel)
        request.cancel->m_abort = nullptr;
    // These three come before the status is looked at. A reply aborted halfway may already have
    // the status 200, and would otherwise be reported as an answer that broke off.
    if (sinkFailed)
        throw PlatformError("cannot write the downloaded data");
    if (request.cancel && request.cancel->cancelled())
        throw HttpError(HttpError::Kind::Cancelled, "cancelled");
    if (timedOut)
        throw HttpError(HttpError::Kind::TimedOut, "the server did not answer in time");

    const QVariant statusValue = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP answer arrived, for instance because the connection was refused
    // or the host was not found.
    if (!statusValue.isValid())
        throw HttpError(HttpError::Kind::NoResponse, r->errorString().toStdString());
    hop.status = statusValue.toInt();
    if (isRedirect(hop.status) && r->hasRawHeader("Location")) {
        hop.location = r->rawHeader("Location");
        co_return hop;
    }

    const bool success = hop.status >= 200 && hop.status < 300;
    // A 2xx answer whose connection broke is not the answer: Qt ends
    // such a reply with the bytes it had, which for a download is a
    // piece of the file.
    if (success && !hop.stoppedAtHeaders && r->error() != QNetworkReply::NoError)
        throw HttpError(HttpError::Kind::Interrupted,
                        "the answer broke off: " + r->errorString().toStdString(), hop.status);

    hop.contentType = r->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    const QByteArray encoding = r->rawHeader("Content-Encoding").trimmed().toLower();
    const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
    // For these encodings the header counts packed bytes while Qt hands out unpacked ones. A
    // length taken from it would make a whole download look cut short.
    if (length.isValid() && encoding != "gzip" && encoding != "deflate" && encoding != "compress")
        hop.contentLength = length.toLongLong();
    if (hop.stoppedAtHeaders)
        co_return hop;
    if (request.sink && success) {
        // Picks up what the readyRead handler has not taken. This may be nothing, and then an
        // empty write returns 0 and passes the check.
        const QByteArray rest = r->readAll();
        if (request.sink->write(rest) != rest.size())
            throw PlatformError("cannot write the downloaded data");
        hop.written += rest.size();
    } else {
        // Also used for a failing answer to a download, so the error text reaches the caller and
        // not the sink.
        hop.body = r->readAll();
    }
    co_return hop;
}
