/*
 * Answers the first request on each loopback connection from a table of routes, then closes the
 * connection. listen() has to succeed before url() is used, because it creates the server and
 * fixes the scheme and port; routes can change at any time, since they are looked up for each
 * request. From there signals drive everything, so the thread needs a running event loop: accept()
 * gathers bytes up to the end of the headers and records the request, and answer() chooses the
 * route, applies authorization and byte range, and writes the reply.
 */
#include "support/localhttpserver.h"

#include <QFile>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// A status without its own phrase still gets a well-formed status line: a route with 503 is sent
// as "HTTP/1.1 503 Status".
QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 302:
        return "Found";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    default:
        return "Status";
    }
}

} // namespace

LocalHttpServer::LocalHttpServer(QObject* parent)
    : QObject(parent) {}

bool LocalHttpServer::listen(bool tls) {
    m_tls = tls;
    if (tls) {
        auto server = std::make_unique<QSslServer>();
        QFile cert(QStringLiteral(TAVUNE_TEST_TLS_DIR "/selfsigned.crt"));
        QFile key(QStringLiteral(TAVUNE_TEST_TLS_DIR "/selfsigned.key"));
        // Leaving here keeps m_server as it was, so after a first call that fails this way there
        // is still no server for url() to ask.
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            return false;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(&cert, QSsl::Pem));
        config.setPrivateKey(QSslKey(&key, QSsl::Rsa, QSsl::Pem));
        // The server asks its clients for no certificate of their own.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(config);
        // A client that refuses the certificate never becomes a pending
        // connection, so connections are counted as their handshakes begin.
        connect(server.get(), &QSslServer::startedEncryptionHandshake, this,
                [this] { ++m_connectionCount; });
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this,
            &LocalHttpServer::accept);
    // Port 0 lets the system pick a free port, so servers running side by side do not collide.
    // url() reads the chosen port back from the server.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

// The path is appended directly after the port, so it must begin with a slash.
QUrl LocalHttpServer::url(const QByteArray& path) const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(m_server->serverPort())
                    .arg(QString::fromLatin1(path)));
}

// A redirect is held in two tables: the route supplies the 302 and an empty body, and the second
// entry supplies the Location header that answer() adds.
void LocalHttpServer::setRedirect(const QByteArray& path, const QByteArray& location) {
    m_routes.insert(path, Route{302, "text/plain", {}, 0, {}});
    m_redirects.insert(path, location);
}

void LocalHttpServer::setRoute(const QByteArray& path, Route route) {
    m_routes.insert(path, std::move(route));
}

QList<LocalHttpServer::Request> LocalHttpServer::requestsFor(const QByteArray& path) const {
    QList<Request> out;
    for (const Request& r : m_requests)
        if (r.path == path)
            out.append(r);
    return out;
}

void LocalHttpServer::accept() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // TLS connections were already counted when their handshake began, so counting them here
        // would count them twice.
        if (!m_tls)
            ++m_connectionCount;
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // One request per connection: later bytes are ignored.
        auto buffer = std::make_shared<QByteArray>();
        // The handler runs once for each arrival of data, so its progress is kept in shared
        // objects that live as long as the connected lambda, which goes away with the socket.
        auto answered = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, answered] {
            if (*answered) {
                socket->readAll();
                return;
            }
            buffer->append(socket->readAll());
            // Headers may arrive in several pieces; until the blank line is there, the bytes wait
            // in the buffer for the next readyRead. A request body is not parsed.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            *answered = true;
            Request request;
            // "GET /a?x=1 HTTP/1.1" gives the method GET and the path /a, so routes match whatever
            // the query. value() yields empty strings when a malformed line has too few parts.
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1).split('?').value(0);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                // Lines with no colon or no name before it are skipped. If a header is repeated,
                // the last one wins.
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
            }
            // Recorded before the reply is written, so a client that has its answer can already be
            // found in requests().
            m_requests.append(request);
            answer(socket, request);
        });
    }
}

void LocalHttpServer::answer(QTcpSocket* socket, const Request& request) {
    // Works on a copy, so the 401 below can replace it without touching the table. That
    // replacement also has rate 0, so a refusal is not slowed down.
    Route route = m_routes.value(request.path, Route{404, "text/plain", "not found", 0, {}});
    if (!route.authorization.isEmpty() &&
        request.headers.value("authorization") != route.authorization)
        route = Route{401, "text/plain", "unauthorized", 0, {}};
    int status = route.status;
    QByteArray body = route.body;
    QByteArray extra;
    if (status == 200) {
        extra += "Accept-Ranges: bytes\r\n";
        // Only a single range with an explicit start matches. A suffix such as bytes=-5, or a list
        // of ranges, falls through to the whole body with status 200.
        static const QRegularExpression range(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
        const auto m = range.match(QString::fromLatin1(request.headers.value("range")));
        if (m.hasMatch()) {
            const qint64 size = body.size();
            const qint64 from = m.captured(1).toLongLong();
            // Both ends are inclusive and the end is clamped to the body. With 10 bytes, bytes=4-
            // sends 4 to 9, six bytes, and bytes=2-99 sends 2 to 9; a start of 10 gets 416.
            const qint64 to =
                m.captured(2).isEmpty() ? size - 1 : std::min(size - 1, m.captured(2).toLongLong());
            if (from >= size) {
                status = 416;
                extra += "Content-Range: bytes */" + QByteArray::number(size) + "\r\n";
                body.clear();
            } else {
                status = 206;
                extra += "Content-Range: bytes " + QByteArray::number(from) + "-" +
                         QByteArray::number(to) + "/" + QByteArray::number(size) + "\r\n";
                body = body.mid(from, to - from + 1);
            }
        }
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " " + reason(status) + "\r\n";
    head += "Content-Type: " + route.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (const auto it = m_redirects.constFind(request.path); it != m_redirects.cend())
        head += "Location: " + *it + "\r\n";
    head += extra;
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    // Cleared only after Content-Length was computed, so a HEAD reply states the length a GET
    // would have.
    if (request.method == "HEAD")
        body.clear();

    if (route.bytesPerSecond <= 0 || body.isEmpty()) {
        socket->write(body);
        // Closing this way lets the bytes already queued go out first.
        socket->disconnectFromHost();
        return;
    }
    // Trickle the body out in slices every 20 ms.
    auto* timer = new QTimer(socket);
    // Fifty ticks make a second: 100000 bytes per second becomes 2000 per tick. Rates below 50 are
    // raised to one byte per tick, or the transfer would never advance.
    const qint64 slice = std::max<qint64>(1, route.bytesPerSecond / 50);
    auto sent = std::make_shared<qint64>(0);
    connect(timer, &QTimer::timeout, socket, [socket, timer, body, slice, sent] {
        // The client may leave before the end. The timer is a child of the socket, so it is
        // deleted along with it.
        if (socket->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            return;
        }
        const QByteArray part = body.mid(*sent, slice);
        *sent += part.size();
        socket->write(part);
        if (*sent >= body.size()) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start(20);
}
