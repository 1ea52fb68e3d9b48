/*
 * Watches a window's events until the first key, button, wheel, touch, pen or pointer event from
 * the window system, then runs a callback once; no event is swallowed.
 */
#include "firstinput.h"

#include <QEvent>
#include <QWindow>

#include <utility>

FirstInput::FirstInput(QWindow* window, std::function<void()> onInput)
    : QObject(window)
    , m_onInput(std::move(onInput)) {
    window->installEventFilter(this);
}

bool FirstInput::eventFilter(QObject* watched, QEvent* event) {
    if (!m_onInput || !event->spontaneous())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        break;
    default:
        return false;
    }
    watched->removeEventFilter(this);
    // Emptied before the call, so input arriving during it cannot run it again.
    std::exchange(m_onInput, nullptr)();
    return false;
}
