#include "backgroundplay.h"
#include "covercache.h"
#include "mpris.h"
#include "platform/singleinstance.h"
#include "support/await.h"
#include "support/controllerharness.h"
#include "tracknotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

// One Notify call as the desktop received it.
struct Received {
    QString appName;
    uint replacesId = 0;
    QString summary;
    QString body;
    QVariantMap hints;
    uint id = 0;
};

} // namespace

// The desktop's notification service, as a desktop runs it: on the bus under
// its well-known name, answering Notify with the id of the card it shows.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QList<Received> received;

public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout) {
        Q_UNUSED(icon)
        Q_UNUSED(actions)
        Q_UNUSED(timeout)
        const uint id = replacesId != 0 ? replacesId : ++m_lastId;
        received.append({appName, replacesId, summary, body, hints, id});
        return id;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

private:
    uint m_lastId = 40;
};

// The player's place on the desktop over a real controller playing the demo
// tracks, on a private session bus: notifications at track changes, and the
// window that hides while music plays on.
class TestDesktop : public QObject {
    Q_OBJECT

    ControllerHarness m_harness;
    AppController* m_c = nullptr;
    QTemporaryDir m_covers;
    CoverCache m_coverCache{m_covers.filePath(QStringLiteral("covers"))};
    // The desktop's side: a connection of its own holding the service name.
    QDBusConnection m_desktop{QString()};
    FakeNotifications m_service;
    std::unique_ptr<QQuickWindow> m_window;
    // Another program's window, which takes the front from ours.
    std::unique_ptr<QWindow> m_elsewhere;
    std::unique_ptr<TrackNotifier> m_notifier;
    int m_next = 0;

    bool offerService() {
        return m_desktop.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                        &m_service, QDBusConnection::ExportAllSlots) &&
               m_desktop.registerService(QString::fromLatin1(TrackNotifier::service));
    }
    void withdrawService() {
        m_desktop.unregisterService(QString::fromLatin1(TrackNotifier::service));
        m_desktop.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }

    // Plays the next library track (never the one playing) and waits until it sounds.
    Track playAnother() {
        m_next = (m_next + 1) % int(m_c->tracks.size());
        await(m_c->playTrack(m_c->tracks[m_next], m_c->tracks));
        [&] { QTRY_VERIFY_WITH_TIMEOUT(m_c->playing && m_c->position > 0, 20000); }();
        return m_c->tracks[m_next];
    }

    static void activate(QWindow* window) {
        window->show();
        window->requestActivate();
        QTRY_VERIFY(window->isActive());
    }

private Q_SLOTS:
    void initTestCase() {
        const QByteArray missing = qgetenv("TAVUNE_NO_SESSION_BUS");
        if (!missing.isEmpty())
            QSKIP(("no private session bus: " + missing).constData());
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no private session bus: run through with-session-bus.sh");
        m_desktop = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                  QStringLiteral("tst_desktop desktop"));
        QVERIFY(m_desktop.isConnected());
        QVERIFY(offerService());

        m_c = &m_harness.start();
        QCOMPARE(m_c->tracks.size(), 6);
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(320, 240);
        m_elsewhere = std::make_unique<QWindow>();
        m_elsewhere->resize(100, 100);
        m_notifier = std::make_unique<TrackNotifier>(m_c, &m_coverCache, m_window.get());
        m_notifier->useBus(QDBusConnection::sessionBus());
    }

    void cleanupTestCase() {
        m_notifier.reset();
        m_harness.stop();
        m_window.reset();
        m_elsewhere.reset();
    }

    // The two settings start as on (notifications) and off (playing on),
    // and are kept in the preferences file, where the next start reads them.
    void settingsAreKeptInThePreferences() {
        QVERIFY(m_c->trackNotifications());
        QVERIFY(!m_c->keepPlayingAfterClose());
        m_c->setTrackNotifications(false);
        m_c->setKeepPlayingAfterClose(true);
        const Preferences file(m_harness.preferencesFile());
        QCOMPARE(file.value(prefkeys::trackNotifications), QStringLiteral("false"));
        QCOMPARE(file.value(prefkeys::keepPlayingAfterClose), QStringLiteral("true"));
        Preferences(m_harness.preferencesFile())
            .setValue(prefkeys::trackNotifications, QStringLiteral("true"));
        QVERIFY(m_c->trackNotifications());
        m_c->setKeepPlayingAfterClose(false);
    }

    // A change while the window is elsewhere shows one card with the
    // track's title, artist and cover; the next change replaces that card.
    void aChangeInTheBackgroundIsNotified() {
        QVERIFY(m_c->trackNotifications());
        m_service.received.clear();
        const Track first = playAnother();
        QTRY_COMPARE(m_service.received.size(), 1);
        const Received card = m_service.received[0];
        QCOMPARE(card.appName, QStringLiteral("Tavune"));
        QCOMPARE(card.summary, first.title());
        QCOMPARE(card.body, first.artist());
        const QUrl image(card.hints.value(QStringLiteral("image-path")).toString());
        QVERIFY(image.isLocalFile());
        QVERIFY(QFileInfo::exists(image.toLocalFile()));

        const Track second = playAnother();
        QTRY_COMPARE(m_service.received.size(), 2);
        QCOMPARE(m_service.received[1].summary, second.title());
        QCOMPARE(m_service.received[1].replacesId, card.id);
        QCOMPARE(m_notifier->lastId(), card.id);
    }

    // Changes the person sees (or chose not to be told of) make no card: the
    // change after them, in the background again, is the only one received.
    void quietChanges_data() {
        QTest::addColumn<QString>("why");
        QTest::newRow("the window is active") << QStringLiteral("active");
        QTest::newRow("the setting is off") << QStringLiteral("off");
    }
    void quietChanges() {
        QFETCH(QString, why);
        m_service.received.clear();
        if (why == u"active")
            activate(m_window.get());
        else
            m_c->setTrackNotifications(false);
        playAnother();

        activate(m_elsewhere.get());
        QVERIFY(!m_window->isActive());
        m_c->setTrackNotifications(true);
        const Track told = playAnother();
        QTRY_VERIFY(!m_service.received.isEmpty());
        QCOMPARE(m_service.received.size(), 1);
        QCOMPARE(m_service.received[0].summary, told.title());
    }

    // A desktop without the service: the change passes without a card, and
    // once a service appears the next change reaches it.
    void noServiceOnTheBus() {
        withdrawService();
        m_service.received.clear();
        playAnother();
        QVERIFY(m_c->playing);
        QVERIFY(offerService());
        const Track told = playAnother();
        QTRY_COMPARE(m_service.received.size(), 1);
        QCOMPARE(m_service.received[0].summary, told.title());
    }

    // Closing the window hides it only when the person chose to keep
    // playing and music plays; the program ends when that music stops.
    void closingTheWindow_data() {
        QTest::addColumn<bool>("keepPlaying");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("hides");
        QTest::newRow("off, playing") << false << true << false;
        QTest::newRow("on, paused") << true << false << false;
        QTest::newRow("on, playing") << true << true << true;
    }
    void closingTheWindow() {
        QFETCH(bool, keepPlaying);
        QFETCH(bool, playing);
        QFETCH(bool, hides);
        if (!m_c->playing)
            playAnother();
        if (!playing) {
            m_c->startTogglePlay();
            QTRY_VERIFY(!m_c->playing);
        }
        m_c->setKeepPlayingAfterClose(keepPlaying);
        QQuickWindow window;
        window.resize(320, 240);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int quits = 0;
        BackgroundPlay background(m_c, &window, [&quits] { ++quits; });
        QCOMPARE(BackgroundPlay::decide(keepPlaying, playing),
                 hides ? BackgroundPlay::OnClose::Hide : BackgroundPlay::OnClose::Quit);

        QCOMPARE(window.close(), !hides);
        QCOMPARE(background.inBackground(), hides);
        QVERIFY(!window.isVisible());
        if (!hides) {
            QCOMPARE(quits, 0);
            return;
        }
        QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
        QVERIFY(m_c->playing);
        m_c->startTogglePlay();
        QTRY_COMPARE(quits, 1);
        m_c->setKeepPlayingAfterClose(false);
        background.raise();
        QVERIFY(QGuiApplication::quitOnLastWindowClosed());
    }

    // The media controls' Raise and a second start show the hidden window.
    void theHiddenWindowComesBack() {
        m_c->setKeepPlayingAfterClose(true);
        if (!m_c->playing)
            playAnother();
        if (!m_c->playing)
            m_c->startTogglePlay();
        QTRY_VERIFY(m_c->playing);
        QQuickWindow window;
        window.resize(320, 240);
        BackgroundPlay background(m_c, &window, [] {});
        const auto raise = [&background] { background.raise(); };

        MprisService mpris(m_c, &m_coverCache, {raise, [] {}});
        QVERIFY(mpris.registerOn(QDBusConnection::sessionBus()));
        QTemporaryDir data;
        SingleInstance instance(data.path());
        QCOMPARE(instance.claim(), SingleInstance::Role::Primary);
        instance.onRaise = raise;

        // Each way back, from a hidden window.
        for (const QString& way : {QStringLiteral("Raise"), QStringLiteral("second start")}) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.close();
            QVERIFY2(background.inBackground(), qPrintable(way));
            QVERIFY(!window.isVisible());
            if (way == u"Raise") {
                const QDBusMessage call = QDBusMessage::createMethodCall(
                    mpris.serviceName(), QString::fromLatin1(MprisService::objectPath),
                    QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Raise"));
                QVERIFY(m_desktop.send(call));
            } else {
                SingleInstance second(data.path());
                QCOMPARE(second.claim(), SingleInstance::Role::HandedOver);
            }
            QTRY_VERIFY2(window.isVisible(), qPrintable(way));
            QVERIFY(!background.inBackground());
            QVERIFY(QGuiApplication::quitOnLastWindowClosed());
        }
        m_c->setKeepPlayingAfterClose(false);
    }
};

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
