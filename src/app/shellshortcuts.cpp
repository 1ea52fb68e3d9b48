#include "shellshortcuts.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickWindow>

namespace {

bool within(const QQuickItem* item, const QQuickItem* root) {
    for (; item && root; item = item->parentItem())
        if (item == root)
            return true;
    return false;
}

bool isTextInput(const QQuickItem* item) {
    return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"));
}

// Controls that move their own value with the arrow keys.
bool takesArrows(const QQuickItem* item) {
    return item && (item->inherits("QQuickSlider") || item->inherits("QQuickRangeSlider") ||
                    item->inherits("QQuickSpinBox") || item->inherits("QQuickComboBox") ||
                    item->inherits("QQuickDial"));
}

bool isButton(const QQuickItem* item) {
    return item && item->inherits("QQuickAbstractButton");
}

// A control presses itself at Space; the key goes to the button directly,
// past the window's filter that would take Space for play/pause.
void press(QQuickItem* button) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(button, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(button, &up);
}

} // namespace

// Each shortcut needs exactly the modifiers shown, no more.
ShellShortcuts::Intent ShellShortcuts::intentOf(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers == Qt::NoModifier) {
        switch (key) {
        case Qt::Key_Space:
            return Intent::Playback;
        case Qt::Key_Right:
            return Intent::SeekForward;
        case Qt::Key_Left:
            return Intent::SeekBackward;
        case Qt::Key_Up:
            return Intent::VolumeUp;
        case Qt::Key_Down:
            return Intent::VolumeDown;
        case Qt::Key_M:
            return Intent::Mute;
        default:
            return Intent::None;
        }
    }
    if (modifiers == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_Right:
            return Intent::Next;
        case Qt::Key_Left:
            return Intent::Previous;
        case Qt::Key_L:
            return Intent::Like;
        case Qt::Key_F:
            return Intent::Search;
        case Qt::Key_Q:
            return Intent::Quit;
        default:
            return Intent::None;
        }
    }
    return Intent::None;
}

void ShellShortcuts::setScope(QQuickItem* scope) {
    if (scope == m_scope)
        return;
    if (m_scope)
        disconnect(m_scope, nullptr, this, nullptr);
    m_scope = scope;
    if (scope) {
        connect(scope, &QQuickItem::windowChanged, this, &ShellShortcuts::watch);
        watch(scope->window());
    } else {
        watch(nullptr);
    }
    Q_EMIT scopeChanged();
}

void ShellShortcuts::setExtraScope(QQuickItem* scope) {
    if (scope == m_extraScope)
        return;
    m_extraScope = scope;
    Q_EMIT extraScopeChanged();
}

void ShellShortcuts::watch(QQuickWindow* window) {
    if (window == m_window)
        return;
    m_window = window;
    // Application-wide, so the filter sees the window's events before the
    // popups' overlay does: it takes every press over the window for itself.
    if (window)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}

bool ShellShortcuts::focusInMainView(QQuickItem* focus) const {
    if (!focus || !m_scope)
        return true;
    // The window's root items hold the view; a focus there is not in a layer above it.
    if (within(m_scope, focus))
        return true;
    return within(focus, m_scope) || within(focus, m_extraScope);
}

bool ShellShortcuts::focusHeldInShell(QQuickItem* focus) const {
    return focus && m_scope && focus != m_scope && within(focus, m_scope);
}

void ShellShortcuts::releaseFocus() {
    // Clearing the focus inside the shell's scope leaves the active focus
    // with the shell itself; focusing the shell would hand it straight back
    // to the control that its scope remembers.
    if (QQuickItem* held = m_scope->scopedFocusItem())
        held->setFocus(false);
    if (!m_scope->hasActiveFocus())
        m_scope->forceActiveFocus(Qt::OtherFocusReason);
}

bool ShellShortcuts::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window)
        return false;
    if (event->type() == QEvent::KeyPress)
        return keyPress(static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::MouseButtonPress) {
        // The press still goes where it was aimed: a control that takes the
        // focus on a press takes it after this.
        QQuickItem* focus = m_window->activeFocusItem();
        const QPointF at = static_cast<QMouseEvent*>(event)->scenePosition();
        if (focusHeldInShell(focus) && !focus->contains(focus->mapFromScene(at)))
            releaseFocus();
    }
    return false;
}

bool ShellShortcuts::keyPress(const QKeyEvent* key) {
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    QQuickItem* focus = m_window->activeFocusItem();
    if (!focusInMainView(focus))
        return false;

    if (modifiers == Qt::NoModifier && focusHeldInShell(focus)) {
        if (key->key() == Qt::Key_Escape) {
            releaseFocus();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && isButton(focus)) {
            press(focus);
            return true;
        }
    }

    const Intent intent = intentOf(key->key(), modifiers);
    if (intent == Intent::None)
        return false;
    const bool bare = modifiers == Qt::NoModifier;
    if (bare && isTextInput(focus))
        return false;
    const bool arrow = intent == Intent::SeekForward || intent == Intent::SeekBackward ||
                       intent == Intent::VolumeUp || intent == Intent::VolumeDown;
    if (arrow && takesArrows(focus))
        return false;

    // Held keys repeat their action, as their auto-repeat presses arrive.
    emitIntent(intent);
    return true;
}

void ShellShortcuts::emitIntent(Intent intent) {
    switch (intent) {
    case Intent::None:
        break;
    case Intent::Playback:
        Q_EMIT playbackIntent();
        break;
    case Intent::Next:
        Q_EMIT nextIntent();
        break;
    case Intent::Previous:
        Q_EMIT previousIntent();
        break;
    case Intent::SeekForward:
        Q_EMIT seekForwardIntent();
        break;
    case Intent::SeekBackward:
        Q_EMIT seekBackwardIntent();
        break;
    case Intent::VolumeUp:
        Q_EMIT volumeUpIntent();
        break;
    case Intent::VolumeDown:
        Q_EMIT volumeDownIntent();
        break;
    case Intent::Mute:
        Q_EMIT muteIntent();
        break;
    case Intent::Like:
        Q_EMIT likeIntent();
        break;
    case Intent::Search:
        Q_EMIT searchIntent();
        break;
    case Intent::Quit:
        Q_EMIT quitIntent();
        break;
    }
}
