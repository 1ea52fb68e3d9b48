#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <functional>
#include <memory>

// One player per data folder: two copies over the same store would overwrite
// each other's cache and send the queued changes twice. The first start holds
// a lock file in the data folder and listens on a local socket; a later start
// finds the lock taken, asks the running copy to show its window, and exits.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role { Primary, HandedOver, Failed };

    explicit SingleInstance(QString dataDir, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the folder, or hands over to the copy that holds it.
    Role claim();
    // Called in the running copy when a later start asked it to show itself.
    std::function<void()> onRaise;

    [[nodiscard]] QString socketName() const { return m_socketName; }

private:
    bool handOver() const;

    QString m_dataDir;
    QString m_socketName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};
