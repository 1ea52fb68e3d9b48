#pragma once

#include <QHostAddress>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

// The fake server as a process of its own (so none of its work is counted in
// the benchmark), over a generated library, for the account "anna" with the
// password kBenchPassword. Returns its base address once it accepts
// connections.
inline constexpr const char* kBenchPassword = "bench password 42";

inline QString startFakeServer(QProcess& server, int tracks, int playlists) {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(TAVUNE_FAKESERVER),
                 {"--port", QString::number(port), "--tracks", QString::number(tracks),
                  "--playlists", QString::number(playlists), "--user", "anna", "--password",
                  kBenchPassword, "--quiet"});
    for (int i = 0; i < 200; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(50))
            break;
        QThread::msleep(50);
    }
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}
