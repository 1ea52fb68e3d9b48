/*
 * Reads and writes string settings in one INI file through QSettings. An object holds only the
 * path: each read or change opens its own QSettings on it, checks the status and turns a failure
 * into a PlatformError.
 */
#include "platform/preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

Preferences::Preferences()
    : Preferences(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                      .filePath(QStringLiteral("tavune/preferences.ini"))) {}

Preferences::Preferences(QString file)
    : m_file(std::move(file)) {}

std::optional<QString> Preferences::value(const QString& key) const {
    const QFileInfo info(m_file);
    // An existing file without read permission is caught here; a file that is not there yet is no
    // failure and gives no value for the key.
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
    // Writes at once: QSettings would otherwise save later, and a failure would come after the
    // status check below.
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
