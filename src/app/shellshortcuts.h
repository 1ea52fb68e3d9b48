#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

// The keyboard shortcuts of the main view. They act wherever the keyboard
// focus is inside `scope` (the shell) or `extraScope` (the drawer), and not
// while another layer above the view (a dialog, a sheet, a menu) holds it.
// Space is left to a text input that has the focus; Ctrl+← and Ctrl+→ are
// not, so tracks switch while typing a search.
//
// A window-wide event filter rather than Shortcut items, because a text
// field claims Ctrl+← and Ctrl+→ for itself and a modal drawer would block
// shortcuts declared outside it.
class ShellShortcuts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(QQuickItem* extraScope READ extraScope WRITE setExtraScope NOTIFY extraScopeChanged)

public:
    using QObject::QObject;

    [[nodiscard]] QQuickItem* scope() const { return m_scope; }
    void setScope(QQuickItem* scope);
    [[nodiscard]] QQuickItem* extraScope() const { return m_extraScope; }
    void setExtraScope(QQuickItem* scope);

Q_SIGNALS:
    void scopeChanged();
    void extraScopeChanged();
    // Space, without modifiers.
    void playbackIntent();
    // Ctrl+→.
    void nextIntent();
    // Ctrl+←.
    void previousIntent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QQuickWindow* window);
    [[nodiscard]] bool focusInMainView(QQuickItem* focus) const;

    QPointer<QQuickItem> m_scope;
    QPointer<QQuickItem> m_extraScope;
    QPointer<QQuickWindow> m_window;
};
