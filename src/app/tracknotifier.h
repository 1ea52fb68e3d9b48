#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>

#include <optional>

class AppController;
class CoverCache;

// A desktop notification (org.freedesktop.Notifications) for each track
// change while the window is not the active one: title, artist and cover.
// Each replaces the one before, so the desktop keeps one card for the player.
// Calls never wait: a desktop without a notification service only costs a
// line in the log.
class TrackNotifier : public QObject {
    Q_OBJECT

public:
    static constexpr const char* service = "org.freedesktop.Notifications";

    // The controller and the cache must outlive this object; `window` may go
    // first (then no window counts as active).
    TrackNotifier(AppController* controller, CoverCache* covers, QWindow* window,
                  QObject* parent = nullptr);

    // Sends over `bus` from now on; without a connected bus nothing is sent.
    void useBus(QDBusConnection bus);

    // The id the desktop gave the notification last shown, 0 before any.
    [[nodiscard]] uint lastId() const { return m_lastId; }

private:
    struct Card {
        QString summary;
        QString body;
        QString imagePath;
    };

    void trackChanged();
    void send(const Card& card);

    AppController* m_controller;
    CoverCache* m_covers;
    QPointer<QWindow> m_window;
    QDBusConnection m_bus{QString()};
    QString m_lastTrackId;
    uint m_lastId = 0;
    // While the desktop has not answered, the newest card waits, so that it
    // replaces the one being shown rather than standing beside it.
    bool m_awaiting = false;
    std::optional<Card> m_waiting;
    bool m_failureLogged = false;
};
