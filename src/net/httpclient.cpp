#include "net/httpclient.h"
#include "platform/platform.h"
#include "models/records.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QIODevice>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Answers this large are decoded on a worker thread (the library, the
// embeddings), so the window keeps drawing meanwhile.
constexpr qsizetype kDecodeOffThreadBytes = 256 * 1024;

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

Decoded decode(const QByteArray& text) {
    Decoded d;
    try {
        d.json = Json::parse(text);
    } catch (const JsonError&) {
        d.broken = true;
    }
    return d;
}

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
    m_cancelled = true;
    if (m_abort)
        m_abort();
}

const Json& HttpResponse::expect(Json::Type type) const {
    if (!json || json->type() != type)
        throw RecordError(std::string("the server's answer is not ") + jsonTypeName(type));
    return *json;
}

struct HttpClient::Hop {
    int status = 0;
    // Set for a redirect that says where to.
    QByteArray location;
    QByteArray contentType;
    std::optional<qint64> contentLength;
    // The body (empty when it went to the sink).
    QByteArray body;
    qint64 written = 0;
    bool stoppedAtHeaders = false;
};

HttpClient::HttpClient()
    : HttpClient(std::make_unique<QNetworkAccessManager>(), false) {}

HttpClient::HttpClient(std::unique_ptr<QNetworkAccessManager> manager)
    : HttpClient(std::move(manager), true) {}

HttpClient::HttpClient(std::unique_ptr<QNetworkAccessManager> manager, bool managerOnly)
    : m_manager(std::move(manager))
    , m_alone(std::make_unique<QObject>())
    , m_managerOnly(managerOnly) {
    // Redirects are followed by send() itself, which knows where the token may go.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient() {
    close();
}

void HttpClient::close() {
    if (m_closed)
        return;
    m_closed = true;
    for (QNetworkReply* reply : m_manager->findChildren<QNetworkReply*>())
        reply->abort();
    for (QAbstractSocket* socket : m_alone->findChildren<QAbstractSocket*>())
        socket->abort();
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    QUrl url = request.url;
    QByteArray method = request.method;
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

        Headers headers;
        const bool sameOrigin = originOf(url) == origin;
        for (const auto& [name, value] : std::as_const(request.headers)) {
            // The token never leaves the origin it was given for.
            if (!sameOrigin && name.compare("authorization", Qt::CaseInsensitive) == 0)
                continue;
            if (jsonBody && name.compare("content-type", Qt::CaseInsensitive) == 0)
                continue;
            headers.append(qMakePair(name, value));
        }
        if (jsonBody)
            headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));

        // (Named tasks: g++ 12 destroys temporaries in a co_await expression twice.)
        Hop hop;
        if (method == "GET" || method == "HEAD" || m_managerOnly) {
            QCoro::Task<Hop> exchange = exchangeShared(url, method, headers, body, request);
            hop = co_await exchange;
        } else {
            QCoro::Task<Hop> exchange = exchangeAlone(url, method, headers, body, request);
            hop = co_await exchange;
        }
        const int status = hop.status;

        if (!hop.location.isNull()) {
            if (redirects == maxRedirects)
                throw HttpError(HttpError::Kind::TooManyRedirects, "too many redirects", status);
            const QUrl next = url.resolved(QUrl::fromEncoded(hop.location));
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
            if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
                method = "GET";
                body.clear();
                jsonBody = false;
            }
            url = next;
            continue;
        }

        const bool success = status >= 200 && status < 300;
        HttpResponse response;
        response.status = status;
        response.url = url;
        response.contentType = hop.contentType;
        response.contentLength = hop.contentLength;
        response.body = std::move(hop.body);
        if (hop.stoppedAtHeaders)
            co_return response;
        if (request.sink && success && response.contentLength &&
            hop.written != *response.contentLength)
            throw HttpError(HttpError::Kind::Interrupted,
                            "the answer ended after " + std::to_string(hop.written) + " of " +
                                std::to_string(*response.contentLength) + " bytes",
                            status);

        if (isJsonType(response.contentType) && !response.body.isEmpty()) {
            Decoded decoded;
            if (response.body.size() >= kDecodeOffThreadBytes) {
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
        if (!success)
            throw HttpError(HttpError::Kind::Status,
                            "the server answered " + std::to_string(status), status, response.json);
        co_return response;
    }
}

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
            hop.stoppedAtHeaders = true;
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
            const QByteArray chunk = r->readAll();
            if (request.sink->write(chunk) != chunk.size()) {
                sinkFailed = true;
                r->abort();
            }
            hop.written += chunk.size();
        });
    }
    if (request.cancel)
        request.cancel->m_abort = [r] { r->abort(); };

    co_await qCoro(r).waitForFinished(std::chrono::milliseconds(-1));

    deadline.stop();
    if (request.cancel)
        request.cancel->m_abort = nullptr;
    if (sinkFailed)
        throw PlatformError("cannot write the downloaded data");
    if (request.cancel && request.cancel->cancelled())
        throw HttpError(HttpError::Kind::Cancelled, "cancelled");
    if (timedOut)
        throw HttpError(HttpError::Kind::TimedOut, "the server did not answer in time");

    const QVariant statusValue = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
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
    if (length.isValid() && encoding != "gzip" && encoding != "deflate" && encoding != "compress")
        hop.contentLength = length.toLongLong();
    if (hop.stoppedAtHeaders)
        co_return hop;
    if (request.sink && success) {
        const QByteArray rest = r->readAll();
        if (request.sink->write(rest) != rest.size())
            throw PlatformError("cannot write the downloaded data");
        hop.written += rest.size();
    } else {
        hop.body = r->readAll();
    }
    co_return hop;
}

namespace {

// An HTTP/1.1 answer read off a connection that carries nothing else.
class AnswerReader {
public:
    enum class State { Reading, Done, Broken };

    explicit AnswerReader(bool head)
        : m_headRequest(head) {}

    // Takes what arrived; `closed` when the connection has ended, which ends
    // an answer without a length and cuts short any other.
    State feed(const QByteArray& data, bool closed) {
        m_received = m_received || !data.isEmpty();
        m_data += data;
        while (!m_haveHead) {
            const qsizetype end = m_data.indexOf("\r\n\r\n");
            if (end < 0)
                return closed ? State::Broken : State::Reading;
            if (!readHead(m_data.left(end)))
                return State::Broken;
            m_data.remove(0, end + 4);
            // "100 Continue" and the like come before the real answer.
            if (status >= 100 && status < 200) {
                headers.clear();
                continue;
            }
            m_haveHead = true;
            if (m_headRequest || status == 204 || status == 304)
                m_framing = Framing::None;
            else if (header("transfer-encoding").toLower().contains("chunked"))
                m_framing = Framing::Chunked;
            else if (bool ok = false;
                     (m_length = header("content-length").toLongLong(&ok)), ok && m_length >= 0)
                m_framing = Framing::Length;
            else
                m_framing = Framing::UntilClose;
        }
        switch (m_framing) {
        case Framing::None:
            return finish(true);
        case Framing::Length:
            if (m_data.size() >= m_length) {
                body = m_data.left(m_length);
                return finish(true);
            }
            if (closed) {
                body = m_data;
                return finish(false);
            }
            return State::Reading;
        case Framing::UntilClose:
            if (!closed)
                return State::Reading;
            body = m_data;
            return finish(true);
        case Framing::Chunked:
            return readChunks(closed);
        }
        return State::Broken;
    }

    [[nodiscard]] bool haveHead() const { return m_haveHead; }
    [[nodiscard]] bool received() const { return m_received; }
    [[nodiscard]] QByteArray header(const QByteArray& name) const {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return {};
    }
    [[nodiscard]] bool hasHeader(const QByteArray& name) const {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The body arrived as long as the answer announced it.
    bool complete = false;

private:
    enum class Framing { None, Length, Chunked, UntilClose };

    bool readHead(const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        if (first.size() < 2 || !first[0].startsWith("HTTP/1."))
            return false;
        bool ok = false;
        status = first[1].toInt(&ok);
        if (!ok || status < 100 || status > 999)
            return false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                headers.append(
                    qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
        }
        return true;
    }

    State readChunks(bool closed) {
        for (;;) {
            const qsizetype lineEnd = m_data.indexOf("\r\n");
            if (lineEnd < 0)
                break;
            QByteArray size = m_data.left(lineEnd);
            if (const qsizetype semicolon = size.indexOf(';'); semicolon >= 0)
                size.truncate(semicolon);
            bool ok = false;
            const qint64 n = size.trimmed().toLongLong(&ok, 16);
            if (!ok || n < 0)
                return State::Broken;
            if (n == 0)
                return finish(true); // trailers, if any, are of no use here
            if (m_data.size() < lineEnd + 2 + n + 2)
                break;
            body += m_data.mid(lineEnd + 2, n);
            m_data.remove(0, lineEnd + 2 + n + 2);
        }
        return closed ? finish(false) : State::Reading;
    }

    State finish(bool whole) {
        complete = whole;
        return State::Done;
    }

    bool m_headRequest;
    bool m_haveHead = false;
    bool m_received = false;
    Framing m_framing = Framing::None;
    qint64 m_length = -1;
    QByteArray m_data;
};

} // namespace

QCoro::Task<HttpClient::Hop> HttpClient::exchangeAlone(const QUrl& url, const QByteArray& method,
                                                       const Headers& headers,
                                                       const QByteArray& body,
                                                       const HttpRequest& request) {
    const bool tls = isHttps(url);
    // The connection lives under m_alone, where close() finds it, and ends
    // with this exchange. (Certificates are verified as on every request.)
    QAbstractSocket* s = tls ? new QSslSocket(m_alone.get()) : new QTcpSocket(m_alone.get());
    const auto closing = qScopeGuard([socket = QPointer<QAbstractSocket>(s)] {
        if (socket) {
            socket->abort();
            socket->deleteLater();
        }
    });
    // The exchange resumes from the event loop, when the client may be gone.
    const QPointer<QObject> alive = m_alone.get();

    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() >= 0)
        host += ':' + QByteArray::number(url.port());
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority |
                                      QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    if (target.isEmpty())
        target = "/";
    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: " + host +
                     "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\n";
    for (const auto& [name, value] : headers) {
        // Framing is this exchange's own business.
        const QByteArray lower = name.toLower();
        if (lower == "host" || lower == "connection" || lower == "content-length" ||
            lower == "transfer-encoding")
            continue;
        out += name + ": " + value + "\r\n";
    }
    out += "\r\n" + body;

    AnswerReader reader(method == "HEAD");
    std::optional<HttpError> failure;
    bool done = false;
    bool sending = false;
    QPromise<void> finished;
    finished.start();
    const auto end = [&](std::optional<HttpError> error = std::nullopt) {
        if (done)
            return;
        done = true;
        failure = std::move(error);
        s->abort();
        finished.finish();
    };
    const auto take = [&](bool closed) {
        if (done)
            return;
        switch (reader.feed(s->readAll(), closed)) {
        case AnswerReader::State::Reading:
            return;
        case AnswerReader::State::Done:
            end();
            return;
        case AnswerReader::State::Broken:
            end(HttpError(HttpError::Kind::NoResponse,
                          reader.received() ? "the server's answer is not HTTP"
                          : s->error() != QAbstractSocket::UnknownSocketError
                              ? s->errorString().toStdString()
                              : "the connection closed before an answer"));
            return;
        }
    };

    // The same three phases as over the shared connections: connecting
    // (until the request can go out), sending, and receiving, where any
    // arriving data restarts the wait.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, s, [&] {
        end(HttpError(HttpError::Kind::TimedOut, "the server did not answer in time"));
    });
    deadline.start(phase(connectTimeout));
    const auto ready = [&] {
        sending = true;
        deadline.start(phase(sendTimeout));
        s->write(out);
    };
    QObject::connect(s, &QAbstractSocket::bytesWritten, &deadline, [&] {
        if (sending && s->bytesToWrite() == 0) {
            sending = false;
            deadline.start(phase(request.receiveTimeout));
        }
    });
    QObject::connect(s, &QIODevice::readyRead, &deadline, [&] {
        if (!sending)
            deadline.start(phase(request.receiveTimeout));
        take(false);
        if (!done && request.headersOnly && reader.haveHead() && reader.status >= 200 &&
            reader.status < 300)
            end();
    });
    // However the connection ends (closed by either side, refused, aborted
    // by close()), what arrived before may be the whole answer.
    QObject::connect(s, &QAbstractSocket::stateChanged, &deadline,
                     [&](QAbstractSocket::SocketState state) {
                         if (state == QAbstractSocket::UnconnectedState)
                             take(true);
                     });
    QObject::connect(
        s, &QAbstractSocket::errorOccurred, &deadline, [&](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError)
                take(true);
            else
                end(HttpError(HttpError::Kind::NoResponse, s->errorString().toStdString()));
        });
    if (request.cancel)
        request.cancel->m_abort = [&] { end(HttpError(HttpError::Kind::Cancelled, "cancelled")); };

    if (tls) {
        auto* ssl = static_cast<QSslSocket*>(s);
        QObject::connect(ssl, &QSslSocket::encrypted, &deadline, ready);
        ssl->connectToHostEncrypted(url.host(), quint16(url.port(443)));
    } else {
        QObject::connect(s, &QAbstractSocket::connected, &deadline, ready);
        s->connectToHost(url.host(), quint16(url.port(80)));
    }

    QFuture<void> answered = finished.future();
    co_await answered;

    deadline.stop();
    if (request.cancel)
        request.cancel->m_abort = nullptr;
    if (!alive || (m_closed && failure))
        throw HttpError(HttpError::Kind::NoResponse, "the HTTP client is closed");
    if (failure)
        throw *failure;

    Hop hop;
    hop.status = reader.status;
    const bool success = hop.status >= 200 && hop.status < 300;
    if (isRedirect(hop.status) && reader.hasHeader("Location")) {
        hop.location = reader.header("Location");
        co_return hop;
    }
    hop.stoppedAtHeaders = request.headersOnly && success;
    if (success && !hop.stoppedAtHeaders && !reader.complete)
        throw HttpError(HttpError::Kind::Interrupted, "the answer broke off", hop.status);
    hop.contentType = reader.header("Content-Type");
    // Nothing here asks for a compressed answer, so the length is the body's.
    bool ok = false;
    const qint64 length = reader.header("Content-Length").toLongLong(&ok);
    if (ok && length >= 0 && !reader.hasHeader("Content-Encoding"))
        hop.contentLength = length;
    if (hop.stoppedAtHeaders)
        co_return hop;
    if (request.sink && success) {
        if (request.sink->write(reader.body) != reader.body.size())
            throw PlatformError("cannot write the downloaded data");
        hop.written = reader.body.size();
        if (request.progress)
            request.progress(hop.written, hop.contentLength.value_or(-1));
    } else {
        hop.body = std::move(reader.body);
    }
    co_return hop;
}
