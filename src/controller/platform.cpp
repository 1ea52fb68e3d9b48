#include "controller/platform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <qt6keychain/keychain.h>

namespace {

// Runs a keychain job and waits for it without blocking the UI thread.
template <typename JobT> QCoro::Task<> runJob(JobT& job) {
    job.setAutoDelete(false);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service)
    : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key) {
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(key);
    co_await runJob(job);
    if (job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job.error() != QKeychain::NoError)
        throw PlatformError("reading from the keyring failed: " + job.errorString().toStdString());
    co_return job.textData();
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString value) {
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(key);
    job.setTextData(value);
    co_await runJob(job);
    if (job.error() != QKeychain::NoError)
        throw PlatformError("writing to the keyring failed: " + job.errorString().toStdString());
}

QCoro::Task<> KeychainSecretStore::remove(QString key) {
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(key);
    co_await runJob(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        throw PlatformError("deleting from the keyring failed: " + job.errorString().toStdString());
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

// The system's file-open dialog, several files, audio extensions only. It is
// shown without a nested event loop; the caller waits for it to close.
QCoro::Task<QStringList> pickWithDialog() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw PlatformError("no file dialog without a desktop application");
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setWindowTitle(QStringLiteral("Добавить музыку"));
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
    dialog.setNameFilter(QStringLiteral("Аудио (*.flac *.wav *.mp3 *.m4a *.ogg *.opus *.aiff)"));
    dialog.open();
    const int result = co_await qCoro(&dialog, &QFileDialog::finished);
    co_return result == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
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
