/*
 * Puts the player on the session bus as an MPRIS media player, so media keys and desktop panels
 * can read and steer it. Two D-Bus adaptors, children of the service, turn property reads and
 * method calls into calls on the controller, its audio and the hooks; the service works out
 * status, track path, position and metadata for them. Signals from the controller and the audio
 * are folded into one comparison with the properties last announced, and only the differences go
 * out. Nothing is announced until registerOn has obtained a bus name.
 */
#include "mpris.h"

#include "audio/tavuneaudio.h"
#include "controller/appcontroller.h"
#include "covercache.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QLoggingCategory>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

Q_LOGGING_CATEGORY(lcMpris, "tavune.mpris")

const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// The path MPRIS reserves for "no track"; clients compare against it, so it must stay exactly as
// it is.
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
// One path for whatever the game plays, so the path gives nothing away.
const QString kGameTrack = QStringLiteral("/org/tavune/game");
// The seed of the cover shown while nothing, or a hidden track, plays.
constexpr int kNeutralSeed = 99;
// The rates the sound settings offer run from 0.75 to 1.5.
constexpr double kMinimumRate = 0.75;
constexpr double kMaximumRate = 1.5;

// A track identifier as an object path: letters and digits stay, every other
// byte becomes _XX, so any identifier gives a valid and distinct path.
QString pathOf(const QString& id) {
    // "a-1" ends in "a_2d1" and "é", two bytes in UTF-8, in "_c3_a9". The underscore is escaped
    // too, as "_5f", or an identifier that already holds "_2d" would collide with one that holds
    // "-".
    QString path = QStringLiteral("/org/tavune/track/");
    // An object path may not end in a slash. The lone underscore cannot clash with another
    // identifier, since an escape has two hex digits after it.
    if (id.isEmpty())
        return path + QLatin1Char('_');
    for (const char c : id.toUtf8()) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            path += QLatin1Char(c);
        else
            path += QStringLiteral("_%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
    }
    return path;
}

// Indexed by the number of the controller's repeatMode, in both directions: the order here has to
// follow that numbering.
const QStringList kLoopStatuses = {QStringLiteral("None"), QStringLiteral("Playlist"),
                                   QStringLiteral("Track")};

} // namespace

// org.mpris.MediaPlayer2: who the player is and what the desktop may ask of its window.
class MprisRootInterface : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    explicit MprisRootInterface(MprisService* service)
        : QDBusAbstractAdaptor(service)
        , m_service(service) {}

    // The two abilities follow the hooks given at construction: an empty hook reads as false here,
    // and the matching slot below then does nothing.
    [[nodiscard]] bool canQuit() const { return bool(m_service->hooks().quit); }
    [[nodiscard]] bool canRaise() const { return bool(m_service->hooks().raise); }
    [[nodiscard]] bool hasTrackList() const { return false; }
    [[nodiscard]] QString identity() const { return QStringLiteral("Tavune"); }
    [[nodiscard]] QString desktopEntry() const { return QStringLiteral("tavune"); }
    [[nodiscard]] QStringList supportedUriSchemes() const { return {}; }
    [[nodiscard]] QStringList supportedMimeTypes() const { return {}; }

public Q_SLOTS:
    void Raise() {
        if (m_service->hooks().raise)
            m_service->hooks().raise();
    }
    void Quit() {
        if (m_service->hooks().quit)
            m_service->hooks().quit();
    }

private:
    MprisService* m_service;
};

// org.mpris.MediaPlayer2.Player: the transport, handed to the controller.
class MprisPlayerInterface : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    explicit MprisPlayerInterface(MprisService* service)
        : QDBusAbstractAdaptor(service)
        , m_service(service)
        , m_c(service->controller()) {
        // MPRIS clients work out the position from the rate between reads, and Position is not
        // among the announced properties, so a jump has to be told to them by this signal.
        connect(m_c->audio, &TavuneAudio::seeked, this,
                [this](qint64 positionUs) { Q_EMIT Seeked(positionUs); });
    }

    [[nodiscard]] QString playbackStatus() const { return m_service->playbackStatus(); }
    [[nodiscard]] QString loopStatus() const { return kLoopStatuses.value(int(m_c->repeatMode)); }
    [[nodiscard]] double rate() const { return m_c->audio->transportState().speed; }
    [[nodiscard]] bool shuffle() const { return m_c->shuffle; }
    [[nodiscard]] QVariantMap metadata() const { return m_service->metadata(); }
    [[nodiscard]] double volume() const { return m_c->volume; }
    [[nodiscard]] qlonglong position() const { return m_service->positionUs(); }
    [[nodiscard]] double minimumRate() const { return kMinimumRate; }
    [[nodiscard]] double maximumRate() const { return kMaximumRate; }
    [[nodiscard]] bool canGoNext() const { return !m_c->queue.isEmpty(); }
    [[nodiscard]] bool canGoPrevious() const { return !m_c->queue.isEmpty(); }
    [[nodiscard]] bool canPlay() const { return m_c->current || !m_c->tracks.isEmpty(); }
    [[nodiscard]] bool canPause() const { return m_c->current.has_value(); }
    [[nodiscard]] bool canSeek() const { return m_c->current && m_c->duration > 0; }
    [[nodiscard]] bool canControl() const { return true; }

    // Going from "Track" (2) to "Playlist" (1) takes two steps, 2 → 0 → 1. An unknown status has
    // index -1 and is dropped before the loop, which could otherwise never reach it. The loop also
    // needs cycleRepeat to change repeatMode before it returns.
    void setLoopStatus(const QString& status) {
        const int wanted = int(kLoopStatuses.indexOf(status));
        if (wanted < 0)
            return;
        // The controller only cycles 0 → 1 → 2 → 0.
        while (int(m_c->repeatMode) != wanted)
            m_c->cycleRepeat();
    }
    void setRate(double value) {
        // MPRIS treats a rate of 0 as a pause; negative rates are handled the same way. Without
        // this branch the clamp below would turn 0 into 0.75 and the music would go on.
        if (value <= 0) {
            Pause();
            return;
        }
        m_c->startSetSpeed(std::clamp(value, kMinimumRate, kMaximumRate));
    }
    // The controller offers a toggle only, so setting the value it already has must not reach it.
    void setShuffle(bool on) {
        if (m_c->shuffle != on)
            m_c->toggleShuffle();
    }
    // MPRIS lets a client send a volume below 0 or above 1; 1.4 is taken as 1.0 and -0.2 as 0.0.
    void setVolume(double value) { m_c->startSetVolume(std::clamp(value, 0.0, 1.0)); }

public Q_SLOTS:
    void Next() { m_c->startNext(); }
    void Previous() { m_c->startPrevious(); }
    void PlayPause() { m_c->startTogglePlay(); }
    // Play and Pause are one toggle behind a check of the state, so repeating either does not
    // reverse it. With no current track Play still passes the toggle on, while Pause does nothing.
    void Play() {
        if (!m_c->current || !m_c->playing)
            m_c->startTogglePlay();
    }
    void Pause() {
        if (m_c->current && m_c->playing)
            m_c->startTogglePlay();
    }
    // The controller has no stop of its own: the track pauses (with its
    // listening checkpoint) and goes back to its start.
    void Stop() {
        if (!m_c->current)
            return;
        // Does nothing if the track is paused already; the seek to the start follows in either
        // case.
        Pause();
        m_c->startSeek(0);
    }
    // The offset is relative and in microseconds, while the controller seeks in seconds. In a
    // track of 200 s, +10 s from 195 s gives 205 and moves to the next track; -15 s from 10 s
    // gives -5 and lands on 0.
    void Seek(qlonglong offsetUs) {
        if (!canSeek())
            return;
        const double target = double(m_service->positionUs() + offsetUs) / 1e6;
        if (target > m_c->duration)
            m_c->startNext();
        else
            m_c->startSeek(std::max(target, 0.0));
    }
    void SetPosition(const QDBusObjectPath& trackId, qlonglong positionUs) {
        // The client names the track it means: a request that arrives after the track has changed
        // no longer matches and is dropped.
        if (!canSeek() || trackId != m_service->trackPath())
            return;
        const double target = double(positionUs) / 1e6;
        // A target outside the track is ignored, not clamped or passed on to the next track as in
        // Seek; one exactly at the end is still accepted.
        if (target < 0 || target > m_c->duration)
            return;
        m_c->startSeek(target);
    }
    // Opening addresses from outside is not offered (no URI schemes are listed).
    void OpenUri(const QString&) {}

Q_SIGNALS:
    void Seeked(qlonglong Position);

private:
    MprisService* m_service;
    AppController* m_c;
};

MprisService::MprisService(AppController* controller, CoverCache* covers, Hooks hooks,
                           QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_covers(covers)
    , m_hooks(std::move(hooks)) {
    // The adaptors belong to the service as its children, which is also how QtDBus finds them.
    // They have to exist before registerOn exports the object with ExportAdaptors.
    new MprisRootInterface(this);
    new MprisPlayerInterface(this);
    TavuneAudio* audio = controller->audio;
    // The same slot serves every signal connected here: it does not matter which one fired,
    // because the later comparison finds what changed.
    connect(audio, &TavuneAudio::nowPlayingChanged, this, &MprisService::scheduleAnnounce);
    connect(audio, &TavuneAudio::transportStateChanged, this, &MprisService::scheduleAnnounce);
    // What the player's properties are made of, on the controller's side.
    for (const auto signal : {&AppController::repeatModeChanged, &AppController::shuffleChanged,
                              &AppController::volumeChanged, &AppController::durationChanged,
                              &AppController::currentChanged, &AppController::gameActiveChanged,
                              &AppController::queueChanged, &AppController::tracksChanged})
        connect(controller, signal, this, &MprisService::scheduleAnnounce);
}

MprisService::~MprisService() {
    // An empty name means registerOn did not succeed, so there is nothing on the bus to take back.
    if (m_serviceName.isEmpty())
        return;
    m_bus.unregisterService(m_serviceName);
    m_bus.unregisterObject(QString::fromLatin1(objectPath));
}

bool MprisService::registerOn(QDBusConnection bus) {
    if (!bus.isConnected()) {
        qCInfo(lcMpris) << "no session bus, so no media keys:" << bus.lastError().message();
        return false;
    }
    const QString path = QString::fromLatin1(objectPath);
    // The object goes up before the name is requested: a client that reacts to the name appearing
    // finds the object already there.
    if (!bus.registerObject(path, this, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcMpris) << "the media player object cannot be exported:"
                           << bus.lastError().message();
        return false;
    }
    QString name = QString::fromLatin1(busName);
    if (!bus.registerService(name)) {
        // Another Tavune has the plain name; a second one takes an instance name.
        name += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        if (!bus.registerService(name)) {
            qCWarning(lcMpris) << "no name on the session bus:" << bus.lastError().message();
            // Without a name the export is undone, so a failed call leaves nothing registered and
            // may be repeated.
            bus.unregisterObject(path);
            return false;
        }
    }
    m_bus = bus;
    m_serviceName = name;
    // The starting point for later comparisons: clients read the present state themselves, and the
    // first announcement carries only what has changed since now.
    m_announced = playerProperties();
    return true;
}

// Both the audio's entry and the controller's current track are needed; either one missing counts
// as stopped. trackPath and metadata use the same test, so the three agree.
QString MprisService::playbackStatus() const {
    if (!m_controller->audio->nowPlaying() || !m_controller->current)
        return QStringLiteral("Stopped");
    return m_controller->audio->transportState().playing ? QStringLiteral("Playing")
                                                         : QStringLiteral("Paused");
}

QDBusObjectPath MprisService::trackPath() const {
    const auto& now = m_controller->audio->nowPlaying();
    if (!now || !m_controller->current)
        return QDBusObjectPath(kNoTrack);
    // Tested before the real identifier is used, since the path would otherwise tell which track
    // the game is asking about.
    if (m_controller->gameActive)
        return QDBusObjectPath(kGameTrack);
    return QDBusObjectPath(pathOf(now->id));
}

qlonglong MprisService::positionUs() const {
    return m_controller->audio->transportState().positionUs;
}

QVariantMap MprisService::metadata() {
    QVariantMap m;
    // Present even with nothing playing, when it holds the "no track" path and is the only entry.
    m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackPath()));
    const auto& now = m_controller->audio->nowPlaying();
    if (!now || !m_controller->current)
        return m;
    // An invalid variant stands for "no cover file", and the callers then leave the key out
    // instead of sending an empty address.
    const auto artUrl = [this](int seed) {
        const QString file = coverFile(seed);
        return file.isEmpty() ? QVariant() : QVariant(QUrl::fromLocalFile(file).toString());
    };
    if (m_controller->gameActive) {
        // The same words as the player bar: the track is what the game asks for.
        m.insert(QStringLiteral("xesam:title"), tr("Угадай трек"));
        m.insert(QStringLiteral("xesam:artist"), QStringList{tr("Пять секунд • четыре варианта")});
        if (const QVariant art = artUrl(kNeutralSeed); art.isValid())
            m.insert(QStringLiteral("mpris:artUrl"), art);
        // Leaves before the real title, artist, album, length and cover are added; anything
        // inserted above this branch would be visible during the game.
        return m;
    }

    // The library's record of what plays gives the cover and, until the
    // player knows better, the length.
    std::optional<Track> track;
    // What the audio plays and the controller's current track can differ, so identifiers are
    // compared first and the library is searched next. If neither knows the track, it stays empty:
    // the cover is the neutral one and the length comes from the player alone.
    if (m_controller->current->id() == now->id)
        track = m_controller->current;
    else if (const Track* known = m_controller->trackById(now->id))
        track = *known;

    m.insert(QStringLiteral("xesam:title"), now->title);
    m.insert(QStringLiteral("xesam:artist"), QStringList{now->artist});
    if (!now->album.isEmpty())
        m.insert(QStringLiteral("xesam:album"), now->album);
    // The player's own length wins; otherwise the library's seconds become microseconds, so 183.5
    // s gives 183500000. With neither it is 0 and the key is left out.
    const qint64 lengthUs =
        now->durationUs.value_or(track ? qint64(std::llround(track->durationSeconds() * 1e6)) : 0);
    if (lengthUs > 0)
        m.insert(QStringLiteral("mpris:length"), qlonglong(lengthUs));
    if (const QVariant art = artUrl(track ? track->colorSeed() : kNeutralSeed); art.isValid())
        m.insert(QStringLiteral("mpris:artUrl"), art);
    return m;
}

// The values that are compared and announced. They repeat the adaptor's getters under the same
// names, so a change to one needs the same change in the other. Position is left out because it
// moves all the time; the rate limits and CanControl because they are constant.
QVariantMap MprisService::playerProperties() {
    const AppController& c = *m_controller;
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("LoopStatus"), kLoopStatuses.value(int(c.repeatMode))},
        {QStringLiteral("Rate"), c.audio->transportState().speed},
        {QStringLiteral("Shuffle"), c.shuffle},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("Volume"), c.volume},
        {QStringLiteral("CanGoNext"), !c.queue.isEmpty()},
        {QStringLiteral("CanGoPrevious"), !c.queue.isEmpty()},
        {QStringLiteral("CanPlay"), c.current || !c.tracks.isEmpty()},
        {QStringLiteral("CanPause"), c.current.has_value()},
        {QStringLiteral("CanSeek"), c.current && c.duration > 0},
    };
}

QString MprisService::coverFile(int seed) {
    return m_covers->file(seed);
}

void MprisService::scheduleAnnounce() {
    // A turn already queued will see this change too, and before registration there is nobody to
    // tell.
    if (m_announceQueued || m_serviceName.isEmpty())
        return;
    // Position ticks come in bursts; one comparison per turn of the event loop is enough.
    m_announceQueued = true;
    // Having this object as context drops the call if the service is destroyed first. The flag is
    // cleared before the comparison, so a change signalled during it queues another turn.
    QTimer::singleShot(0, this, [this] {
        m_announceQueued = false;
        announceChanges();
    });
}

void MprisService::announceChanges() {
    if (m_serviceName.isEmpty())
        return;
    const QVariantMap now = playerProperties();
    QVariantMap changed;
    // If only the volume went from 0.5 to 0.4, the message holds Volume alone. Metadata is one
    // value here: a new title sends the whole map again.
    for (auto it = now.constBegin(); it != now.constEnd(); ++it)
        if (m_announced.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    m_announced = now;
    if (changed.isEmpty())
        return;
    // QtDBus does not send PropertiesChanged for an adaptor's properties by itself, so the message
    // is built by hand. Its last argument lists properties changed without a value; it is empty
    // because each change carries its new value.
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(objectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    signal << kPlayerInterface << changed << QStringList();
    m_bus.send(signal);
}

#include "mpris.moc"
