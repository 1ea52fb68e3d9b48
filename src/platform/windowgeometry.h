#pragma once

#include "platform/preferences.h"

#include <QRect>
#include <QVariantMap>

#include <optional>

class QWindow;

// The main window's place and size, kept for the program (not per account)
// from one run to the next.
struct WindowGeometry {
    // Where the window is when neither maximised nor minimised.
    QRect normal;
    bool maximized = false;

    friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;

    // What the preferences hold; none when nothing was saved or the saved
    // text cannot be read, so the window takes its first-start size.
    [[nodiscard]] static std::optional<WindowGeometry> load(const Preferences& preferences);
    // Throws PlatformError when the preferences cannot be written.
    void save(Preferences& preferences) const;

    // The window as it is now. A maximised window does not tell the place it
    // goes back to, so that is the one of `before` (its last normal one).
    [[nodiscard]] static WindowGeometry of(const QWindow& window, const WindowGeometry& before);
    // The initial properties of a QML window that give it this place. The
    // maximised state is not among them: set with them, it may come before
    // the size, and the window would go back to no size at all.
    [[nodiscard]] QVariantMap windowProperties() const;
    // Maximises the window made with windowProperties() when it was so.
    void applyState(QWindow& window) const;
};

namespace prefkeys {
inline const QString windowGeometry = QStringLiteral("window/geometry");
inline const QString windowMaximized = QStringLiteral("window/maximized");
} // namespace prefkeys
