#pragma once

#include "controller/appcontroller.h"
#include "section.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

// The item and every item it sits in are visible.
[[nodiscard]] bool onScreen(const QQuickItem* item);
// An item's "text", or "<missing>" for no item (so a comparison says which).
[[nodiscard]] QString textOf(const QQuickItem* item);

// The real main window, loaded from the program's own QML over a given
// controller, as main() does it.
class ShellWindow {
public:
    explicit ShellWindow(AppController& controller, QSize size = {1280, 800});
    ~ShellWindow();

    [[nodiscard]] QQuickWindow* window() const { return m_window; }
    [[nodiscard]] QQmlEngine& engine() { return *m_engine; }
    [[nodiscard]] QQuickItem* shell() const { return item("shell"); }

    // The first item with this object name anywhere in the window, popups
    // included; with `visibleOnly`, the first one that is on screen.
    [[nodiscard]] QQuickItem* item(const QString& name, bool visibleOnly = false) const;
    [[nodiscard]] QList<QQuickItem*> items(const QString& name, QQuickItem* under = nullptr) const;

    void resize(int width, int height);
    // Renders frames until the views stop making items: a list fills the
    // cache around its viewport over several frames.
    void settle();
    void click(QQuickItem* item);
    // Types ASCII text key by key into whatever has the keyboard focus.
    void type(const QString& text);
    // Gives the search field the focus, by clicking it as a user would.
    QQuickItem* focusSearch();

    [[nodiscard]] Section::Value section() const;
    void setSection(Section::Value section);
    // The heading of the page in the content area ("" when none).
    [[nodiscard]] QString pageTitle() const;
    [[nodiscard]] QString pageSubtitle() const;
    // The page in the content area, or null when the area is empty.
    [[nodiscard]] QQuickItem* page() const;

private:
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
};
