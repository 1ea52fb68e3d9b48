#include "shellshortcuts.h"

#include <QKeyEvent>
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

} // namespace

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
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
}

bool ShellShortcuts::focusInMainView(QQuickItem* focus) const {
    if (!focus || !m_scope)
        return true;
    // The window's root items hold the view; a focus there is not in a layer above it.
    if (within(m_scope, focus))
        return true;
    return within(focus, m_scope) || within(focus, m_extraScope);
}

bool ShellShortcuts::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window || event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    enum class Intent { None, Playback, Next, Previous } intent = Intent::None;
    if (key->key() == Qt::Key_Space && modifiers == Qt::NoModifier)
        intent = Intent::Playback;
    else if (key->key() == Qt::Key_Right && modifiers == Qt::ControlModifier)
        intent = Intent::Next;
    else if (key->key() == Qt::Key_Left && modifiers == Qt::ControlModifier)
        intent = Intent::Previous;
    if (intent == Intent::None)
        return false;

    QQuickItem* focus = m_window->activeFocusItem();
    if (!focusInMainView(focus))
        return false;
    if (intent == Intent::Playback && isTextInput(focus))
        return false;

    // Held keys repeat their action, as their auto-repeat presses arrive.
    if (intent == Intent::Playback)
        Q_EMIT playbackIntent();
    else if (intent == Intent::Next)
        Q_EMIT nextIntent();
    else
        Q_EMIT previousIntent();
    return true;
}
