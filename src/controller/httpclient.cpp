/*
 * Sends HTTP requests as coroutines, ending in a 2xx response or an exception. One pass of the
 * loop in send() serves one hop: it builds the request, starts it on the shared network manager
 * and waits while a timer, a cancel token or close() may abort the reply. It then follows a
 * redirect, throws, or returns the status, headers and decoded JSON. originOf() is the common
 * measure for where a token or a request body may go. The timer and sink handlers leave flags in
 * the pass's local variables, which are read once the reply has finished.
 */
#include "controller/httpclient.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QIODevice>
#include <QNetworkReply>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Answers this large are decoded on a worker thread (the library, the
// embeddings), so the window keeps drawing meanwhile.
constexpr qsizetype kDecodeOffThreadBytes = 256 * 1024;

// Parameters are cut off first, so "application/problem+json; charset=utf-8" is compared as
// "application/problem+json" and accepted by its suffix. The argument is taken by value because it
// is shortened in place.
bool isJsonType(QByteArray type) {
    const qsizetype semicolon = type.indexOf(';');
    if (semicolon >= 0)
        type.truncate(semicolon);
    type = type.trimmed().toLower();
    return type == "application/json" || type == "text/json" || type.endsWith("+json");
}

struct Decoded {
    std::optional<Json> json;
    bool broken = false;
};

// Catches the parse error and returns it as a flag, so the function behaves the same when called
// directly and on a worker thread. The caller decides whether broken text matters, since that
// depends on the HTTP status.
Decoded decode(const QByteArray& text) {
    Decoded d;
    try {
        d.json = Json::parse(text);
    } catch (const JsonError&) {
        d.broken = true;
    }
    return d;
}

// Replies are aborted from inside their own signal handlers, and the waiting coroutine may resume
// and drop its reply there. Deferring the deletion to the event loop keeps the object alive until
// those handlers have returned.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        if (reply)
            reply->deleteLater();
    }
};

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isHttps(const QUrl& url) {
    return url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
}

bool isHttp(const QUrl& url) {
    return url.scheme().compare(u"http", Qt::CaseInsensitive) == 0;
}

} // namespace

QString originOf(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1);
    return scheme + QStringLiteral("://") + url.host().toLower() + u':' + QString::number(port);
}

std::optional<QByteArray> authorizationFor(const QUrl& target, const QString& server,
                                           const QString& token) {
    if (server.isEmpty() || token.isEmpty() || !target.isValid())
        return std::nullopt;
    if (originOf(target) != originOf(QUrl(server)))
        return std::nullopt;
    return QByteArrayLiteral("Bearer ") + token.toUtf8();
}

void CancelToken::cancel() {
    // The flag is set before the abort, because send() may resume during it and reads the flag to
    // tell a cancellation from a lost connection. With no request running, the flag alone stops
    // the next one before it starts.
    m_cancelled = true;
    if (m_abort)
        m_abort();
}

// Throws a plain runtime_error, not an HttpError, both when there was no JSON and when it has
// another type. The reference points into this response and lasts only as long as it does.
const Json& HttpResponse::expect(Json::Type type) const {
    if (!json || json->type() != type)
        throw std::runtime_error(std::string("the server's answer is not ") + jsonTypeName(type));
    return *json;
}

HttpClient::HttpClient()
    : HttpClient(std::make_unique<QNetworkAccessManager>()) {}

HttpClient::HttpClient(std::unique_ptr<QNetworkAccessManager> manager)
    : m_manager(std::move(manager)) {
    // Redirects are followed by send() itself, which knows where the token may go.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient() {
    close();
}

void HttpClient::close() {
    if (m_closed)
        return;
    // Set before the aborts, so a send() that resumes during one of them and wants to follow a
    // redirect is stopped at the top of its loop.
    m_closed = true;
    for (QNetworkReply* reply : m_manager->findChildren<QNetworkReply*>())
        reply->abort();
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    QUrl url = request.url;
    QByteArray method = request.method;
    // Fixed from the first URL and not updated per hop. On a path from A to B and back to A, B
    // gets no token but the second request to A does.
    const QString origin = originOf(url);
    bool jsonBody = request.json.has_value();
    QByteArray body = jsonBody ? request.json->dump() : request.rawBody;
    // What the caller sends (credentials, a playlist, a chunk of a file) is
    // for the server it addressed, even when a redirect turns it into a GET.
    const bool carriesBody = jsonBody || !body.isEmpty();

    for (int redirects = 0;; ++redirects) {
        if (m_closed)
            throw HttpError(HttpError::Kind::NoResponse, "the HTTP client is closed");
        if (request.cancel && request.cancel->cancelled())
            throw HttpError(HttpError::Kind::Cancelled, "cancelled");

        QNetworkRequest nr(url);
        const bool sameOrigin = originOf(url) == origin;
        for (const auto& [name, value] : std::as_const(request.headers)) {
            // The token never leaves the origin it was given for.
            if (!sameOrigin && name.compare("authorization", Qt::CaseInsensitive) == 0)
                continue;
            if (jsonBody && name.compare("content-type", Qt::CaseInsensitive) == 0)
                continue;
            nr.setRawHeader(name, value);
        }
        if (jsonBody)
            nr.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

        std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
            m_manager->sendCustomRequest(nr, method, body));
        QNetworkReply* r = reply.get();

        // One timer for the three phases: connecting (until the first bytes
        // of the request are out), sending the body, and receiving, where any
        // arriving data restarts the wait.
        bool timedOut = false;
        bool sinkFailed = false;
        bool stoppedAtHeaders = false;
        qint64 written = 0;
        QTimer deadline;
        deadline.setSingleShot(true);
        // abort() finishes the reply, which wakes the wait below; the flag then tells this abort
        // from the other ones.
        QObject::connect(&deadline, &QTimer::timeout, r, [&timedOut, r] {
            timedOut = true;
            r->abort();
        });
        const auto phase = [this](std::chrono::milliseconds limit) {
            return std::min(limit, timeoutCap);
        };
        deadline.start(phase(connectTimeout));
        bool sending = false;
        QObject::connect(r, &QNetworkReply::uploadProgress, &deadline, [&](qint64 sent, qint64) {
            // Only the first bytes sent switch to the send limit. Later progress does not restart
            // it, so the limit covers the whole upload.
            if (sent > 0 && !sending) {
                sending = true;
                deadline.start(phase(sendTimeout));
            }
        });
        const auto receiving = [&deadline, &request, &phase] {
            deadline.start(phase(request.receiveTimeout));
        };
        // The connections from here on use the timer as their context object. It is destroyed at
        // the end of the pass, which cuts them before the reply's deferred deletion and so before
        // they could reach local variables that are gone.
        QObject::connect(r, &QNetworkReply::requestSent, &deadline, receiving);
        QObject::connect(r, &QNetworkReply::metaDataChanged, &deadline, receiving);
        if (request.headersOnly) {
            QObject::connect(r, &QNetworkReply::metaDataChanged, &deadline, [&stoppedAtHeaders, r] {
                // A refusal is read whole, for the server's own text.
                const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (status < 200 || status >= 300)
                    return;
                stoppedAtHeaders = true;
                r->abort();
            });
        }
        QObject::connect(r, &QNetworkReply::downloadProgress, &deadline,
                         [&](qint64 received, qint64 total) {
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
                // Written out piece by piece, so a large download does not pile up in memory. A
                // short write counts as a failure and ends the transfer.
                const QByteArray chunk = r->readAll();
                if (request.sink->write(chunk) != chunk.size()) {
                    sinkFailed = true;
                    r->abort();
                }
                written += chunk.size();
            });
        }
        if (request.cancel)
            request.cancel->m_abort = [r] { r->abort(); };

        // Waits without a limit of its own, since the timer above ends the reply when a phase
        // takes too long.
        co_await qCoro(r).waitForFinished(std::chrono::milliseconds(-1));

        deadline.stop();
        // The stored function holds a bare pointer to this reply, so it is removed before the
        // reply can be deleted.
        if (request.cancel)
            request.cancel->m_abort = nullptr;
        // These three cases come before the status check because an aborted reply may already
        // carry a 200.
        if (sinkFailed)
            throw std::runtime_error("cannot write the downloaded data");
        if (request.cancel && request.cancel->cancelled())
            throw HttpError(HttpError::Kind::Cancelled, "cancelled");
        if (timedOut)
            throw HttpError(HttpError::Kind::TimedOut, "the server did not answer in time");

        const QVariant statusValue = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status means that no HTTP answer arrived, for instance after a refused connection;
        // Qt's text is then the only explanation.
        if (!statusValue.isValid())
            throw HttpError(HttpError::Kind::NoResponse, r->errorString().toStdString());
        const int status = statusValue.toInt();

        if (isRedirect(status) && r->hasRawHeader("Location")) {
            // The count starts at zero, so a limit of 5 would allow five redirects, or six
            // requests, and refuse the sixth redirect.
            if (redirects == maxRedirects)
                throw HttpError(HttpError::Kind::TooManyRedirects, "too many redirects", status);
            const QUrl next = url.resolved(QUrl::fromEncoded(r->rawHeader("Location")));
            // Anything but http(s) would be the reader's own files or another
            // protocol; and once on https, the rest of the way stays encrypted.
            if (!(isHttps(next) || (isHttp(next) && !isHttps(url))))
                throw HttpError(HttpError::Kind::InsecureRedirect,
                                "refusing a redirect from " + url.scheme().toStdString() + " to " +
                                    next.scheme().toStdString(),
                                status);
            if (carriesBody && originOf(next) != origin)
                throw HttpError(HttpError::Kind::CrossOriginRedirect,
                                "refusing to send a request body to another origin", status);
            // A 307 or 308 repeats the method and body unchanged, as does a 301 or 302 for methods
            // other than POST.
            if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
                method = "GET";
                body.clear();
                jsonBody = false;
            }
            url = next;
            continue;
        }

        const bool success = status >= 200 && status < 300;
        // A 2xx answer whose connection broke is not the answer: Qt ends
        // such a reply with the bytes it had, which for a download is a
        // piece of the file.
        if (success && !stoppedAtHeaders && r->error() != QNetworkReply::NoError)
            throw HttpError(HttpError::Kind::Interrupted,
                            "the answer broke off: " + r->errorString().toStdString(), status);

        HttpResponse response;
        response.status = status;
        response.url = url;
        response.contentType = r->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        const QByteArray encoding = r->rawHeader("Content-Encoding").trimmed().toLower();
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        // With these encodings Content-Length counts compressed bytes while Qt hands out unpacked
        // ones, so the length would not match the count of bytes written.
        if (length.isValid() && encoding != "gzip" && encoding != "deflate" &&
            encoding != "compress")
            response.contentLength = length.toLongLong();
        if (stoppedAtHeaders) {
            co_return response;
        } else if (request.sink && success) {
            // Takes the bytes that no readyRead handler has drained. If 900 bytes are written in
            // all and the length said 1000, the download is reported as interrupted.
            const QByteArray rest = r->readAll();
            if (request.sink->write(rest) != rest.size())
                throw std::runtime_error("cannot write the downloaded data");
            written += rest.size();
            if (response.contentLength && written != *response.contentLength)
                throw HttpError(HttpError::Kind::Interrupted,
                                "the answer ended after " + std::to_string(written) + " of " +
                                    std::to_string(*response.contentLength) + " bytes",
                                status);
        } else {
            response.body = r->readAll();
        }
        // Lets go of the reply before a possible wait for the decoder; r must not be used after
        // this.
        reply.reset();

        if (isJsonType(response.contentType) && !response.body.isEmpty()) {
            Decoded decoded;
            if (response.body.size() >= kDecodeOffThreadBytes) {
                // (A named future and no closure in the co_await expression:
                // g++ 12 destroys such temporaries twice.)
                QFuture<Decoded> parsing = QtConcurrent::run(decode, response.body);
                decoded = co_await parsing;
            } else {
                decoded = decode(response.body);
            }
            // A success whose body is broken fails its caller's shape check;
            // a failure simply carries no decoded body.
            if (decoded.broken && success)
                throw JsonError("the server's answer is not valid JSON");
            response.json = std::move(decoded.json);
        }
        // Thrown only after decoding, so the error can carry the server's JSON. A redirect status
        // without a Location header ends here too.
        if (!success)
            throw HttpError(HttpError::Kind::Status,
                            "the server answered " + std::to_string(status), status, response.json);
        co_return response;
    }
}
