#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class AppController;
class CoverCache;

// The player on the session bus as an MPRIS 2 media player, so media keys and
// the desktop's media controls reach it. What it reports comes from the
// audio's now-playing and transport records and from the controller; every
// request goes to the controller's own operations, so the window and the
// desktop always show one state.
class MprisService : public QObject {
    Q_OBJECT

public:
    // What only the window can do: bring itself to the front, and end the program.
    struct Hooks {
        std::function<void()> raise;
        std::function<void()> quit;
    };

    static constexpr const char* objectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* busName = "org.mpris.MediaPlayer2.tavune";

    // Covers are PNG files of `covers`. The controller and the cache must
    // outlive this object.
    MprisService(AppController* controller, CoverCache* covers, Hooks hooks,
                 QObject* parent = nullptr);
    ~MprisService() override;

    // Exports the player on `bus` under busName, or under an instance name
    // when another Tavune already holds it. False when the bus cannot be
    // reached or refuses the object; the player runs on without it.
    bool registerOn(QDBusConnection bus);
    // The name taken on the bus, empty while not registered.
    [[nodiscard]] QString serviceName() const { return m_serviceName; }

    // ---- Read by the D-Bus interfaces
    [[nodiscard]] QString playbackStatus() const;
    [[nodiscard]] QVariantMap metadata();
    [[nodiscard]] QDBusObjectPath trackPath() const;
    [[nodiscard]] qlonglong positionUs() const;
    [[nodiscard]] AppController* controller() const { return m_controller; }
    [[nodiscard]] const Hooks& hooks() const { return m_hooks; }
    // The player interface's changeable properties by name, as they are now.
    [[nodiscard]] QVariantMap playerProperties();

    // The PNG of a cover seed, painted on first use.
    QString coverFile(int seed);

private:
    // Compares the player's properties with those last announced and sends
    // PropertiesChanged for the ones that differ.
    void announceChanges();
    void scheduleAnnounce();

    AppController* m_controller;
    CoverCache* m_covers;
    Hooks m_hooks;
    QDBusConnection m_bus{QString()};
    QString m_serviceName;
    QVariantMap m_announced;
    bool m_announceQueued = false;
};
