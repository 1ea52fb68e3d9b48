#pragma once

#include <QObject>

#include <functional>

class QWindow;

// Calls `onInput` once, at the first input a person gives `window`: a key, a
// mouse button, the wheel, a touch, or the pointer moving over it. What the
// window gets by itself (being shown, exposed or resized, the pointer found
// over it as it appears) does not count.
//
// The player loads its engine then: a person who is about to play something
// has started to use the window, and a player started and left alone (at
// log-in, say) does not hold libmpv's libraries until it is asked to play.
class FirstInput : public QObject {
public:
    FirstInput(QWindow* window, std::function<void()> onInput);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_onInput;
};
