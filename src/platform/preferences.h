#pragma once

#include "platform/platformerror.h"

#include <QString>

#include <optional>

// Preferences of string values in an INI file.
class Preferences {
public:
    // The default file of the user's configuration folder.
    Preferences();
    explicit Preferences(QString file);

    // Throws PlatformError when the file exists but cannot be read or parsed.
    [[nodiscard]] std::optional<QString> value(const QString& key) const;
    void setValue(const QString& key, const QString& value);
    void remove(const QString& key);

    [[nodiscard]] const QString& file() const { return m_file; }

private:
    QString m_file;
};

// The preferences the player keeps: the signed-in account's server and user,
// how the player behaves on the desktop, and the language of its texts.
namespace prefkeys {
inline const QString server = QStringLiteral("server");
inline const QString username = QStringLiteral("username");
inline const QString trackNotifications = QStringLiteral("desktop/trackNotifications");
inline const QString keepPlayingAfterClose = QStringLiteral("desktop/keepPlayingAfterClose");
inline const QString language = QStringLiteral("language");
// How the window is drawn: "software" or "opengl" forces either; otherwise
// the player decides, keeping the graphics driver's answer (and for which
// devices it was given) in the other two.
inline const QString renderer = QStringLiteral("display/renderer");
inline const QString rendererDevices = QStringLiteral("display/rendererDevices");
inline const QString rendererAccelerated = QStringLiteral("display/rendererAccelerated");
} // namespace prefkeys
