/*
 * Carries the main window's place between the preferences and a QWindow. load() gives the saved
 * state, windowProperties() and then applyState() bring it to a new window, of() derives the
 * current state from the window and the state before, and save() writes it in the form load()
 * parses.
 */
#include "platform/windowgeometry.h"

#include <QStringList>
#include <QWindow>

// Kept as "x,y,width,height": the preferences hold texts.

std::optional<WindowGeometry> WindowGeometry::load(const Preferences& preferences) {
    std::optional<QString> text;
    try {
        text = preferences.value(prefkeys::windowGeometry);
    } catch (const PlatformError&) {
        return std::nullopt;
    }
    if (!text)
        return std::nullopt;
    const QStringList parts = text->split(u',');
    if (parts.size() != 4)
        return std::nullopt;
    int values[4] = {};
    // Each part must be a whole number. Spaces around it are allowed, and x and y may be negative,
    // as on a screen left of the main one.
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // A size no window can have is not a saved one.
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    WindowGeometry g;
    g.normal = QRect(values[0], values[1], values[2], values[3]);
    // A missing key compares unequal to "true" and so means not maximised.
    g.maximized = preferences.value(prefkeys::windowMaximized) == QStringLiteral("true");
    return g;
}

void WindowGeometry::save(Preferences& preferences) const {
    preferences.setValue(prefkeys::windowGeometry, QStringLiteral("%1,%2,%3,%4")
                                                       .arg(normal.x())
                                                       .arg(normal.y())
                                                       .arg(normal.width())
                                                       .arg(normal.height()));
    preferences.setValue(prefkeys::windowMaximized,
                         maximized ? QStringLiteral("true") : QStringLiteral("false"));
}

WindowGeometry WindowGeometry::of(const QWindow& window, const WindowGeometry& before) {
    WindowGeometry g = before;
    const Qt::WindowStates states = window.windowStates();
    // Full screen counts as maximised, so such a window comes back maximised. A minimised one
    // keeps the earlier place too: with 800 by 600 in `before`, that size stays until the window
    // is normal again.
    g.maximized = states.testFlag(Qt::WindowMaximized) || states.testFlag(Qt::WindowFullScreen);
    if (!g.maximized && !states.testFlag(Qt::WindowMinimized))
        g.normal = window.geometry();
    return g;
}

QVariantMap WindowGeometry::windowProperties() const {
    return {
        {QStringLiteral("x"), normal.x()},
        {QStringLiteral("y"), normal.y()},
        {QStringLiteral("width"), normal.width()},
        {QStringLiteral("height"), normal.height()},
    };
}

void WindowGeometry::applyState(QWindow& window) const {
    if (maximized)
        window.showMaximized();
}
