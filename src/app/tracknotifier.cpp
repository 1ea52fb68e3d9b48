/*
 * Turns the controller's currentChanged signal into Notify calls on the bus. trackChanged drops
 * the signals that deserve no card and builds a Card from the rest; send issues it asynchronously,
 * with at most one call in flight. The reply handler keeps the returned id, which the next call
 * passes as the one to replace, then sends the card that waited, if there is one.
 */
#include "tracknotifier.h"

#include "controller/appcontroller.h"
#include "covercache.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QUrl>
#include <QVariantMap>

namespace {

Q_LOGGING_CATEGORY(lcNotify, "tavune.notifications")

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

TrackNotifier::TrackNotifier(AppController* controller, CoverCache* covers, QWindow* window,
                             QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_covers(covers)
    , m_window(window) {
    connect(controller, &AppController::currentChanged, this, &TrackNotifier::trackChanged);
}

void TrackNotifier::useBus(QDBusConnection bus) {
    m_bus = bus;
}

void TrackNotifier::trackChanged() {
    const std::optional<Track>& track = m_controller->current;
    const QString id = track ? track->id() : QString();
    // A record of the same track made again (an edit, a like) is no change.
    if (id == m_lastTrackId)
        return;
    // Recorded before the checks below, so a track skipped while the window was active is not
    // announced later, when the signal comes again for the same track.
    m_lastTrackId = id;
    if (!track || !m_bus.isConnected())
        return;
    // The game's track is what the person is to guess.
    if (m_controller->gameActive || !m_controller->trackNotifications())
        return;
    if (m_window && m_window->isActive())
        return;
    const QString cover = m_covers ? m_covers->file(track->colorSeed()) : QString();
    send({track->title(), track->artist(),
          cover.isEmpty() ? QString() : QUrl::fromLocalFile(cover).toString()});
}

void TrackNotifier::send(const Card& card) {
    // With A in flight, B and then C leave only C waiting; B is never shown.
    if (m_awaiting) {
        m_waiting = card;
        return;
    }
    QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("tavune")}};
    if (!card.imagePath.isEmpty())
        hints.insert(QStringLiteral("image-path"), card.imagePath);
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), kPath,
                                                       kInterface, QStringLiteral("Notify"));
    // An m_lastId of 0 asks for a new notification; -1 leaves the display time to the desktop.
    call << QStringLiteral("Tavune") << m_lastId << QStringLiteral("tavune") << card.summary
         << card.body << QStringList() << hints << -1;
    m_awaiting = true;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        m_awaiting = false;
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            // Many desktops have no notification service; say so once.
            if (!m_failureLogged)
                qCInfo(lcNotify) << "no track notifications:" << reply.error().message();
            m_failureLogged = true;
        } else {
            m_lastId = reply.value();
        }
        if (m_waiting) {
            // Copied and reset before sending, with m_awaiting already false, so send issues the
            // card rather than parking it again. This happens after an error too.
            const Card next = *m_waiting;
            m_waiting.reset();
            send(next);
        }
    });
}
