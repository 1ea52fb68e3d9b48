#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QKeyEvent;
class QQuickWindow;

// The keyboard shortcuts of the main view. They act wherever the keyboard
// focus is inside `scope` (the shell) or `extraScope` (the drawer), and not
// while another layer above the view (a dialog, a sheet, a menu) holds it.
// Space, the bare arrows and M are left to a text input that has the focus
// (the arrows also to a slider); the shortcuts with Ctrl are not, so tracks
// switch while typing a search.
//
// It also keeps the keyboard from being stranded in a control: Escape, or a
// press of a mouse button anywhere outside the control that has the focus,
// gives the focus back to the shell, and Enter presses the button that has it
// (Space stays play/pause there).
//
// An event filter rather than Shortcut items, because a text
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
    // → and ←.
    void seekForwardIntent();
    void seekBackwardIntent();
    // ↑ and ↓.
    void volumeUpIntent();
    void volumeDownIntent();
    // M.
    void muteIntent();
    // Ctrl+L.
    void likeIntent();
    // Ctrl+F.
    void searchIntent();
    // Ctrl+Q.
    void quitIntent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Intent {
        None,
        Playback,
        Next,
        Previous,
        SeekForward,
        SeekBackward,
        VolumeUp,
        VolumeDown,
        Mute,
        Like,
        Search,
        Quit
    };

    void watch(QQuickWindow* window);
    [[nodiscard]] bool focusInMainView(QQuickItem* focus) const;
    [[nodiscard]] bool focusHeldInShell(QQuickItem* focus) const;
    void releaseFocus();
    bool keyPress(const QKeyEvent* key);
    void emitIntent(Intent intent);
    [[nodiscard]] static Intent intentOf(int key, Qt::KeyboardModifiers modifiers);

    QPointer<QQuickItem> m_scope;
    QPointer<QQuickItem> m_extraScope;
    QPointer<QQuickWindow> m_window;
};
