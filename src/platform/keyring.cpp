#include "platform/keyring.h"

#include <QCoroFuture>
#include <QPromise>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <memory>
#include <type_traits>

namespace {

// The keyring's own thread. A keychain job talks to the Secret Service in
// several round trips, each answered through the event loop of the thread
// it runs on; at start-up the UI thread is busy building the window, and the
// token read there waited for it (it came 20-40 ms after the first frame).
class KeyringThread {
public:
    // An object living on the thread, to run jobs in its context.
    static QObject* context() {
        static KeyringThread instance;
        return instance.m_context;
    }

private:
    KeyringThread() {
        m_thread.setObjectName(QStringLiteral("Keyring"));
        m_context->moveToThread(&m_thread);
        m_thread.start();
    }
    ~KeyringThread() {
        m_thread.quit();
        m_thread.wait();
        delete m_context;
    }

    QThread m_thread;
    QObject* m_context = new QObject;
};

struct JobResult {
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

// Makes a keychain job of type JobT for `key` (writing `text`, for a
// write) on the keyring's thread, runs it there and gives what it found,
// waiting without blocking the UI thread.
template <typename JobT>
QCoro::Task<JobResult> runJob(QString service, QString key, QString text = {}) {
    auto promise = std::make_shared<QPromise<JobResult>>();
    QFuture<JobResult> done = promise->future();
    promise->start();
    QMetaObject::invokeMethod(KeyringThread::context(), [service, key, text, promise] {
        auto* job = new JobT(service);
        job->setKey(key);
        if constexpr (std::is_same_v<JobT, QKeychain::WritePasswordJob>)
            job->setTextData(text);
        job->setAutoDelete(true);
        QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job* finished) {
            JobResult result{finished->error(), finished->errorString(), {}};
            if (const auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished))
                result.text = read->textData();
            promise->addResult(std::move(result));
            promise->finish();
        });
        job->start();
    });
    const JobResult result = co_await done;
    co_return result;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service)
    : m_service(std::move(service)) {}

// (Tasks named before co_await: see async/tasks.h.)
QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key) {
    QCoro::Task<JobResult> running = runJob<QKeychain::ReadPasswordJob>(m_service, key);
    const JobResult result = co_await running;
    if (result.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (result.error != QKeychain::NoError)
        throw KeyringError(KeyringError::Operation::Read,
                           "reading from the keyring failed: " + result.errorString.toStdString());
    co_return result.text;
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString value) {
    QCoro::Task<JobResult> running =
        runJob<QKeychain::WritePasswordJob>(m_service, key, std::move(value));
    const JobResult result = co_await running;
    if (result.error != QKeychain::NoError)
        throw KeyringError(KeyringError::Operation::Write,
                           "writing to the keyring failed: " + result.errorString.toStdString());
}

QCoro::Task<> KeychainSecretStore::remove(QString key) {
    QCoro::Task<JobResult> running = runJob<QKeychain::DeletePasswordJob>(m_service, key);
    const JobResult result = co_await running;
    if (result.error != QKeychain::NoError && result.error != QKeychain::EntryNotFound)
        throw KeyringError(KeyringError::Operation::Remove,
                           "deleting from the keyring failed: " + result.errorString.toStdString());
}
