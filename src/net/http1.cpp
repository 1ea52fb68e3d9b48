// The exchange for methods that change something on the server: HTTP/1.1
// written and read here, on a connection opened for the one request and
// closed after it, so that nothing ever sends the request a second time.

#include "net/httpclient_p.h"
#include "platform/platformerror.h"

#include <QCoroFuture>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace {

// An HTTP/1.1 answer read off a connection that carries nothing else.
class AnswerReader {
public:
    // Done and Broken are both final. Done alone does not mean a whole body: an answer cut short
    // after its head is also Done, with `complete` left false.
    enum class State { Reading, Done, Broken };

    // An answer to HEAD may announce a length and still carry no body. Only the request tells the
    // two apart, so without this flag the reader would wait for bytes that do not come.
    explicit AnswerReader(bool head)
        : m_headRequest(head) {}

    // Takes what arrived; `closed` when the connection has ended, which ends
    // an answer without a length and cuts short any other.
    State feed(const QByteArray& data, bool closed) {
        m_received = m_received || !data.isEmpty();
        m_data += data;
        // One arrival can hold several heads. A "100 Continue" head followed directly by a "200
        // OK" head takes two passes within a single call.
        while (!m_haveHead) {
            const qsizetype end = m_data.indexOf("\r\n\r\n");
            // The bytes stay in m_data, so a blank line split between two arrivals is found on the
            // next call.
            if (end < 0)
                return closed ? State::Broken : State::Reading;
            if (!readHead(m_data.left(end)))
                return State::Broken;
            m_data.remove(0, end + 4);
            // "100 Continue" and the like come before the real answer.
            if (status >= 100 && status < 200) {
                // readHead() appends to the list, so the interim answer's headers would otherwise
                // mix with those of the real one.
                headers.clear();
                continue;
            }
            m_haveHead = true;
            // The order of these tests matters: a bodiless answer comes first whatever its headers
            // say, and chunked coding outranks a Content-Length. A length that is missing,
            // negative or not a number falls through to UntilClose.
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
            // A length of 0 finishes at once with an empty body. Bytes past the announced length
            // are left out of the body.
            if (m_data.size() >= m_length) {
                body = m_data.left(m_length);
                return finish(true);
            }
            if (closed) {
                // The partial body is kept, because for a failing status it may still hold the
                // server's explanation. exchangeAlone() rejects it only for a 2xx answer.
                body = m_data;
                return finish(false);
            }
            return State::Reading;
        case Framing::UntilClose:
            if (!closed)
                return State::Reading;
            // Without a length the close itself is the end mark, so whatever has arrived counts as
            // the whole body.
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
        // The first match wins when a header is repeated. A missing header and an empty one both
        // come back empty; hasHeader() tells them apart.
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

    // Expects the head without its closing blank line. Splitting at the line feed leaves a
    // carriage return that trimmed() removes, so "HTTP/1.1 200 OK" yields the parts "HTTP/1.1",
    // "200" and "OK", and status becomes 200.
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
            // The first colon separates name from value, so "Host: a:80" gives the value "a:80".
            // Lines without a colon, or with nothing before it, are skipped rather than failing
            // the answer.
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                headers.append(
                    qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
        }
        return true;
    }

    // Takes whole chunks off the front of m_data and leaves an unfinished one for the next call.
    // For "5\r\nhello\r\n", lineEnd is 1 and n is 5, so 1 + 2 + 5 + 2 = 10 bytes must be there;
    // five go to the body and all ten are removed.
    State readChunks(bool closed) {
        for (;;) {
            const qsizetype lineEnd = m_data.indexOf("\r\n");
            if (lineEnd < 0)
                break;
            QByteArray size = m_data.left(lineEnd);
            // A chunk size may be followed by extensions: "1a;x=y" is cut to "1a", which is 26 in
            // hexadecimal.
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
        // Getting here means the last chunk, the one of size 0, has not been seen, so a closed
        // connection leaves the body incomplete.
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
    // Bytes received but not yet consumed: first the head, then what is left of the body.
    QByteArray m_data;
};

} // namespace

// Connects the socket's signals to two local functions, take() for data and end() for the outcome,
// and then sleeps until end() finishes the promise. Errors are stored in `failure` and thrown only
// after waking. The arguments are references, so the caller has to keep them alive until the task
// completes.
QCoro::Task<HttpClient::Hop> HttpClient::exchangeAlone(const QUrl& url, const QByteArray& method,
                                                       const Headers& headers,
                                                       const QByteArray& body,
                                                       const HttpRequest& request) {
    const bool tls = http::isHttps(url);
    // The connection lives under m_alone, where close() finds it, and ends
    // with this exchange. (Certificates are verified as on every request.)
    QAbstractSocket* s = tls ? new QSslSocket(m_alone.get()) : new QTcpSocket(m_alone.get());
    // Runs on every way out, exceptions included. The pointer is guarded because the socket may
    // already have been destroyed together with m_alone. Being declared before the timer, this
    // guard runs after the timer is gone, and with it the connections whose handlers use the
    // locals below.
    const auto closing = qScopeGuard([socket = QPointer<QAbstractSocket>(s)] {
        if (socket) {
            socket->abort();
            socket->deleteLater();
        }
    });
    // The exchange resumes from the event loop, when the client may be gone.
    const QPointer<QObject> alive = m_alone.get();

    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // QUrl gives an IPv6 host without its brackets. "::1" with port 8080 must be sent as
    // "[::1]:8080", or the port could not be told from the address.
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() >= 0)
        host += ':' + QByteArray::number(url.port());
    // Leaves the path and query, such as "/b?c=1"; the fragment is not sent to a server.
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
        // These were written above or do not apply, and a second, differing value would leave the
        // server unsure where the request ends.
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
    // The first outcome wins. `done` has to be set before abort(), which reports the state change
    // at once and so calls take(true) from inside this function; that call must return without
    // feeding the reader again.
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
            // Bytes that do not parse are reported as not HTTP. With no bytes at all, the socket's
            // own error text is used if it has one.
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
    // Started before the connection is opened, so this limit covers the name lookup and, for
    // https, the TLS handshake as well.
    deadline.start(phase(connectTimeout));
    const auto ready = [&] {
        sending = true;
        deadline.start(phase(sendTimeout));
        s->write(out);
    };
    QObject::connect(s, &QAbstractSocket::bytesWritten, &deadline, [&] {
        // The signal comes for each piece written. Only an empty write buffer ends the sending
        // phase, so a long upload is not held to the shorter receiving limit.
        if (sending && s->bytesToWrite() == 0) {
            sending = false;
            deadline.start(phase(request.receiveTimeout));
        }
    });
    QObject::connect(s, &QIODevice::readyRead, &deadline, [&] {
        // An answer may begin while the body is still going out; it is read, but the sending limit
        // stays in force.
        if (!sending)
            deadline.start(phase(request.receiveTimeout));
        take(false);
        // take() may have ended the exchange already. Any status outside 2xx is read to its end
        // even when only headers were asked for.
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
            // The server closing its side is the expected end after "Connection: close", so it is
            // judged by what was read. Other errors fail the exchange.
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

    // (Named first: see async/tasks.h.)
    QFuture<void> answered = finished.future();
    co_await answered;

    deadline.stop();
    // The function refers to locals of this exchange, while the token is shared with the caller
    // and may outlive it, so it is removed before anything below can throw.
    if (request.cancel)
        request.cancel->m_abort = nullptr;
    // `alive` is tested first because m_closed belongs to the client, which may be gone. An answer
    // that was complete before close() is still delivered.
    if (!alive || (m_closed && failure))
        throw HttpError(HttpError::Kind::NoResponse, "the HTTP client is closed");
    if (failure)
        throw *failure;

    Hop hop;
    hop.status = reader.status;
    const bool success = hop.status >= 200 && hop.status < 300;
    // Returned before the completeness check, as the body of a redirect is not used.
    if (http::isRedirect(hop.status) && reader.hasHeader("Location")) {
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
    // The reader holds the whole body in memory, so the sink gets it in one write and progress is
    // reported once, at the end.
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
