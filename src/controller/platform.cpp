#include "controller/platform.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPromise>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QWindow>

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

// (The tasks are made before co_await: g++ 12 miscompiles some temporaries
// inside a co_await expression.)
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

Preferences::Preferences()
    : Preferences(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                      .filePath(QStringLiteral("tavune/preferences.ini"))) {}

Preferences::Preferences(QString file)
    : m_file(std::move(file)) {}

std::optional<QString> Preferences::value(const QString& key) const {
    const QFileInfo info(m_file);
    if (info.exists() && !info.isReadable())
        throw PlatformError("the preferences file " + m_file.toStdString() + " cannot be read");
    QSettings settings(m_file, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        throw PlatformError("the preferences file " + m_file.toStdString() + " is damaged");
    const QVariant v = settings.value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

void Preferences::setValue(const QString& key, const QString& value) {
    QSettings settings(m_file, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw PlatformError("the preferences file " + m_file.toStdString() + " cannot be written");
}

void Preferences::remove(const QString& key) {
    QSettings settings(m_file, QSettings::IniFormat);
    settings.remove(key);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw PlatformError("the preferences file " + m_file.toStdString() + " cannot be written");
}

namespace {

// Tells when a dialog of Qt Quick closes, and how.
class DialogOutcome : public QObject {
    Q_OBJECT

public:
    explicit DialogOutcome(QObject* dialog) {
        connect(dialog, SIGNAL(accepted()), this, SLOT(accept()));
        connect(dialog, SIGNAL(rejected()), this, SLOT(reject()));
    }

Q_SIGNALS:
    void closed(bool accepted);

private Q_SLOTS:
    void accept() { Q_EMIT closed(true); }
    void reject() { Q_EMIT closed(false); }
};

// The file-open dialog over the player's window, several files, audio
// extensions only: the desktop's own where the platform theme offers one
// (GTK's, KDE's), Qt Quick's otherwise, which in Qt 6.4 picks one file at a
// time. Made when asked for, so its module is loaded only then; the caller
// waits for it to close.
QCoro::Task<QStringList> pickWithDialog() {
    QWindow* window = nullptr;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (qmlEngine(w) && (!window || w->isActive()))
            window = w;
    if (!window)
        throw PlatformError("no window to show the file dialog over");
    QQmlComponent component(qmlEngine(window));
    component.setData("import QtQuick.Dialogs\n"
                      "FileDialog {\n"
                      "    fileMode: FileDialog.OpenFiles\n"
                      "    title: 'Добавить музыку'\n"
                      "    nameFilters: ['Аудио (*.flac *.wav *.mp3 *.m4a *.ogg *.opus *.aiff)']\n"
                      "}\n",
                      QUrl());
    const QUrl music =
        QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
    const std::unique_ptr<QObject> dialog(component.createWithInitialProperties(
        {{QStringLiteral("parentWindow"), QVariant::fromValue(window)},
         {QStringLiteral("currentFolder"), music}}));
    if (!dialog)
        throw PlatformError("the file dialog cannot be made: " +
                            component.errorString().toStdString());
    DialogOutcome outcome(dialog.get());
    QMetaObject::invokeMethod(dialog.get(), "open");
    const bool accepted = co_await qCoro(&outcome, &DialogOutcome::closed);
    QStringList files;
    if (accepted)
        for (const QUrl& url : dialog->property("selectedFiles").value<QList<QUrl>>())
            files << url.toLocalFile();
    co_return files;
}

// The folder that holds "assets/": beside the program in a build tree, or
// share/tavune of the prefix the program is installed into.
QString assetRoot() {
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString marker = QStringLiteral("assets/audio/demo_0.wav");
    for (const QString& dir : {bin.path(), bin.filePath(QStringLiteral("../share/tavune"))})
        if (QFileInfo::exists(QDir(dir).filePath(marker)))
            return QDir::cleanPath(dir);
    return bin.path();
}

} // namespace

Platform Platform::system() {
    return Platform{
        std::make_shared<KeychainSecretStore>(),
        std::make_shared<Preferences>(),
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation),
        assetRoot(),
        {},
        pickWithDialog,
    };
}

#include "platform.moc"
