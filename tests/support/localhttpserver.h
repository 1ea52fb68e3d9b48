#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <memory>

// A small HTTP/1.1 server on 127.0.0.1 for tests: answers GET requests from a
// table of routes (byte ranges included, optionally at a limited rate, or a
// redirect), closes each connection after its answer, and records every
// request it received. Over TLS it presents a self-signed certificate for
// 127.0.0.1, which no system trusts.
class LocalHttpServer : public QObject {
    Q_OBJECT

public:
    struct Route {
        int status = 200;
        QByteArray contentType = "application/octet-stream";
        QByteArray body;
        // 0 sends the answer at once; otherwise its body trickles out at this
        // rate, so a client is still reading when the test acts.
        qint64 bytesPerSecond = 0;
        // When set, a request without exactly this "Authorization" value is
        // answered with 401.
        QByteArray authorization;
    };

    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
    };

    explicit LocalHttpServer(QObject* parent = nullptr);

    // Listens on a free port of 127.0.0.1, over TLS when asked.
    bool listen(bool tls = false);
    // Connections accepted, whether or not a request came over them.
    [[nodiscard]] int connectionCount() const { return m_connectionCount; }
    [[nodiscard]] QUrl url(const QByteArray& path) const;

    void setRoute(const QByteArray& path, Route route);
    // Answers the path with a 302 to `location`.
    void setRedirect(const QByteArray& path, const QByteArray& location);

    [[nodiscard]] const QList<Request>& requests() const { return m_requests; }
    [[nodiscard]] QList<Request> requestsFor(const QByteArray& path) const;

private:
    void accept();
    void answer(class QTcpSocket* socket, const Request& request);

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    int m_connectionCount = 0;
    QMap<QByteArray, Route> m_routes;
    QMap<QByteArray, QByteArray> m_redirects;
    QList<Request> m_requests;
};
