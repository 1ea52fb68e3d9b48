#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

class AppController;

// Closing the window while music plays, when the person chose to keep
// playing: the window hides and the music goes on. The program then ends
// when the music stops, or when asked to quit (Ctrl+Q, the media controls);
// the launcher, a second start or the media controls bring the window back.
class BackgroundPlay : public QObject {
    Q_OBJECT

public:
    // What a close of the window leads to.
    enum class OnClose { Quit, Hide };
    [[nodiscard]] static OnClose decide(bool keepPlaying, bool playing) {
        return keepPlaying && playing ? OnClose::Hide : OnClose::Quit;
    }

    // `quit` ends the program as its window's close would. The controller
    // must outlive this object.
    BackgroundPlay(AppController* controller, QWindow* window, std::function<void()> quit,
                   QObject* parent = nullptr);

    // Shows the window, hidden or minimised, in front.
    void raise();
    [[nodiscard]] bool inBackground() const { return m_background; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void playingChanged();

    AppController* m_controller;
    QPointer<QWindow> m_window;
    std::function<void()> m_quit;
    bool m_background = false;
};
