#include "platform/singleinstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QThread>

Q_LOGGING_CATEGORY(lcInstance, "tavune.instance")

namespace {

constexpr QByteArrayView kRaise = "raise\n";

} // namespace

SingleInstance::SingleInstance(QString dataDir, QObject* parent)
    : QObject(parent)
    , m_dataDir(std::move(dataDir)) {
    // Socket names are short and must not depend on the folder's characters;
    // the folder's hash ties the socket to this data folder and this user.
    const QByteArray key = QCryptographicHash::hash(QDir(m_dataDir).absolutePath().toUtf8(),
                                                    QCryptographicHash::Sha256)
                               .toHex()
                               .left(20);
    m_socketName = QStringLiteral("tavune-") + QString::fromLatin1(key);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = m_server.nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                // Only the one request is understood; anything else is ignored.
                if (peer->readAll().startsWith(kRaise.toByteArray())) {
                    qCInfo(lcInstance) << "another start asked this window to show itself";
                    if (onRaise)
                        onRaise();
                }
                peer->disconnectFromServer();
            });
        }
    });
}

SingleInstance::~SingleInstance() {
    m_server.close();
}

SingleInstance::Role SingleInstance::claim() {
    if (!QDir().mkpath(m_dataDir)) {
        qCWarning(lcInstance) << "cannot create the data folder" << m_dataDir;
        return Role::Failed;
    }
    m_lock = std::make_unique<QLockFile>(QDir(m_dataDir).filePath(QStringLiteral("tavune.lock")));
    // A lock left by a copy that died is taken over (QLockFile checks its pid).
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() != QLockFile::LockFailedError) {
            qCWarning(lcInstance) << "cannot lock the data folder" << m_dataDir;
            return Role::Failed;
        }
        return handOver() ? Role::HandedOver : Role::Failed;
    }
    // Only the lock's holder reaches here, so a socket file left behind by a
    // crashed copy can be removed without taking another copy's.
    QLocalServer::removeServer(m_socketName);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_socketName))
        qCWarning(lcInstance) << "the running player cannot be reached by later starts:"
                              << m_server.errorString();
    return Role::Primary;
}

bool SingleInstance::handOver() const {
    // The running copy may still be starting and not yet listening.
    const QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(m_socketName);
        if (socket.waitForConnected(500)) {
            socket.write(kRaise.data(), kRaise.size());
            const bool sent = socket.waitForBytesWritten(1000);
            socket.waitForDisconnected(1000);
            return sent;
        }
        QThread::msleep(100);
    }
    qCWarning(lcInstance) << "another player holds" << m_dataDir << "but does not answer";
    return false;
}
