#include "backgroundplay.h"

#include "controller/appcontroller.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>

BackgroundPlay::BackgroundPlay(AppController* controller, QWindow* window,
                               std::function<void()> quit, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_window(window)
    , m_quit(std::move(quit)) {
    if (window)
        window->installEventFilter(this);
    connect(controller, &AppController::playingChanged, this, &BackgroundPlay::playingChanged);
}

void BackgroundPlay::raise() {
    if (!m_window)
        return;
    if (m_background) {
        m_background = false;
        QGuiApplication::setQuitOnLastWindowClosed(true);
    }
    if (m_window->visibility() == QWindow::Minimized)
        m_window->showNormal();
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

bool BackgroundPlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window || event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    if (decide(m_controller->keepPlayingAfterClose(), m_controller->playing) == OnClose::Quit)
        return QObject::eventFilter(watched, event);
    // The window is kept, only out of sight; with no window shown the
    // program must not end by itself.
    event->ignore();
    m_background = true;
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Hiding takes the window from the front, which saves the listening
    // checkpoint as leaving it does.
    m_window->hide();
    return true;
}

void BackgroundPlay::playingChanged() {
    if (!m_background || m_controller->playing)
        return;
    // The engine reports a pause for a moment at some track changes: the
    // music has stopped only if it is still paused once those reports are in.
    QTimer::singleShot(0, this, [this] {
        if (m_background && !m_controller->playing && m_quit)
            m_quit();
    });
}
