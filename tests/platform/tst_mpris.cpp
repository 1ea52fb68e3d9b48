#include "mpris.h"

#include "covercache.h"
#include "coverpainter.h"
#include "support/await.h"
#include "support/controllerharness.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");

// A cover as the player paints it for a seed.
QImage painted(int seed) {
    QImage image(512, 512, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    CoverPainter(seed, false).paint(painter, 512, 512);
    return image;
}

// A value read over D-Bus: nested dictionaries arrive still marshalled.
QVariant unwrap(const QVariant& v) {
    if (v.canConvert<QDBusArgument>()) {
        const auto arg = v.value<QDBusArgument>();
        if (arg.currentSignature() == QLatin1String("a{sv}"))
            return qdbus_cast<QVariantMap>(arg);
    }
    return v;
}

} // namespace

// The player as an MPRIS media player on a private session bus, driven by
// the desktop's own client (playerctl) and by plain D-Bus calls, over a real
// controller playing the demo tracks through libmpv.
class TestMpris : public QObject {
    Q_OBJECT

    ControllerHarness m_harness;
    AppController* m_c = nullptr;
    QTemporaryDir m_covers;
    CoverCache m_coverCache{m_covers.filePath(QStringLiteral("covers"))};
    std::unique_ptr<MprisService> m_service;
    // A connection of its own, so calls go over the bus like any client's.
    QDBusConnection m_client{QString()};
    QString m_playerctl;
    int m_raised = 0;
    int m_quit = 0;
    QList<qlonglong> m_seeked;
    QList<QVariantMap> m_changes;

    // Runs playerctl on the player and gives its output without the final
    // newline. The event loop keeps running meanwhile, so the player answers.
    QString playerctl(const QStringList& args) {
        QProcess p;
        p.start(m_playerctl, QStringList{QStringLiteral("--player=tavune")} + args);
        QSignalSpy finished(&p, &QProcess::finished);
        if (!finished.wait(20000)) {
            p.kill();
            p.waitForFinished();
            qWarning() << "playerctl" << args << "did not finish";
            return QStringLiteral("<timeout>");
        }
        if (p.exitCode() != 0)
            qWarning() << "playerctl" << args << "failed:" << p.readAllStandardError();
        QString out = QString::fromUtf8(p.readAllStandardOutput());
        if (out.endsWith(QLatin1Char('\n')))
            out.chop(1);
        return out;
    }

    QVariantMap metadataByPlayerctl() {
        const QString out = playerctl({QStringLiteral("metadata"), QStringLiteral("--format"),
                                       QStringLiteral("{{mpris:trackid}}\x1f{{xesam:title}}\x1f"
                                                      "{{xesam:artist}}\x1f{{xesam:album}}\x1f"
                                                      "{{mpris:length}}\x1f{{mpris:artUrl}}")});
        const QStringList f = out.trimmed().split(QChar(0x1f));
        if (f.size() != 6)
            return {{QStringLiteral("raw"), out}};
        // playerctl quotes object paths.
        QString trackId = f[0];
        trackId.remove(QLatin1Char('\''));
        return {{"trackid", trackId}, {"title", f[1]},  {"artist", f[2]},
                {"album", f[3]},      {"length", f[4]}, {"artUrl", f[5]}};
    }

    QDBusMessage call(const QString& interface, const QString& method,
                      const QVariantList& args = {}) {
        QDBusMessage m =
            QDBusMessage::createMethodCall(m_service->serviceName(), kPath, interface, method);
        m.setArguments(args);
        // BlockWithGui waits in an event loop, so the player in this process can answer.
        return m_client.call(m, QDBus::BlockWithGui, 20000);
    }
    QVariant property(const QString& interface, const QString& name) {
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage) {
            qWarning() << "Get" << name << "failed:" << reply.errorMessage();
            return {};
        }
        return unwrap(reply.arguments().value(0).value<QDBusVariant>().variant());
    }
    bool setProperty(const QString& name, const QVariant& value) {
        const QDBusMessage reply =
            call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                 {kPlayer, name, QVariant::fromValue(QDBusVariant(value))});
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    // Plays library track `i` with the whole library as the queue, and waits
    // until it sounds.
    void play(int i) {
        await(m_c->playTrack(m_c->tracks[i], m_c->tracks));
        QTRY_VERIFY_WITH_TIMEOUT(m_c->playing && m_c->position > 0, 20000);
    }

private Q_SLOTS:
    void onSeeked(qlonglong positionUs) { m_seeked.append(positionUs); }
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                             const QStringList&) {
        if (interface != kPlayer)
            return;
        QVariantMap values;
        for (auto it = changed.begin(); it != changed.end(); ++it)
            values.insert(it.key(), unwrap(it.value()));
        m_changes.append(values);
    }

    void initTestCase() {
        const QByteArray missing = qgetenv("TAVUNE_NO_SESSION_BUS");
        if (!missing.isEmpty())
            QSKIP(("no private session bus: " + missing).constData());
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no private session bus: run through with-session-bus.sh");
        m_playerctl = QStandardPaths::findExecutable(QStringLiteral("playerctl"));
        if (m_playerctl.isEmpty())
            QSKIP("playerctl is not installed (scripts/setup.sh installs it)");

        m_c = &m_harness.start();
        QCOMPARE(m_c->tracks.size(), 6);
        m_service = std::make_unique<MprisService>(
            m_c, &m_coverCache, MprisService::Hooks{[this] { ++m_raised; }, [this] { ++m_quit; }});
        QVERIFY(m_service->registerOn(QDBusConnection::sessionBus()));
        QCOMPARE(m_service->serviceName(), QStringLiteral("org.mpris.MediaPlayer2.tavune"));

        m_client = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                 QStringLiteral("tst_mpris client"));
        QVERIFY(m_client.isConnected());
        QVERIFY(m_client.connect(m_service->serviceName(), kPath, kPlayer, QStringLiteral("Seeked"),
                                 this, SLOT(onSeeked(qlonglong))));
        QVERIFY(m_client.connect(m_service->serviceName(), kPath,
                                 QStringLiteral("org.freedesktop.DBus.Properties"),
                                 QStringLiteral("PropertiesChanged"), this,
                                 SLOT(onPropertiesChanged(QString, QVariantMap, QStringList))));
    }

    void cleanupTestCase() {
        m_service.reset();
        m_harness.stop();
    }

    // Before anything plays the desktop sees an idle player that can start
    // the library but has nothing to skip or pause.
    void idleBeforeTheFirstTrack() {
        QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
        QCOMPARE(property(kRoot, QStringLiteral("Identity")).toString(), QStringLiteral("Tavune"));
        QCOMPARE(property(kRoot, QStringLiteral("DesktopEntry")).toString(),
                 QStringLiteral("tavune"));
        const QVariantMap meta = property(kPlayer, QStringLiteral("Metadata")).toMap();
        QCOMPARE(meta.value("mpris:trackid").value<QDBusObjectPath>().path(),
                 QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
        QCOMPARE(property(kPlayer, QStringLiteral("CanPlay")).toBool(), true);
        QCOMPARE(property(kPlayer, QStringLiteral("CanGoNext")).toBool(), false);
        QCOMPARE(property(kPlayer, QStringLiteral("CanPause")).toBool(), false);

        // Play on an idle player starts the library from its first track, as
        // the window's play button does.
        playerctl({QStringLiteral("play")});
        QTRY_VERIFY_WITH_TIMEOUT(m_c->playing, 20000);
        QCOMPARE(m_c->current->id(), m_c->tracks[0].id());
        QCOMPARE(m_c->queue.size(), m_c->tracks.size());
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"),
                                  20000);
    }

    void metadataOfThePlayingTrack() {
        for (const int i : {1, 4}) {
            play(i);
            const Track& t = m_c->tracks[i];
            QTRY_COMPARE_WITH_TIMEOUT(metadataByPlayerctl().value("title").toString(), t.title(),
                                      20000);
            const QVariantMap meta = metadataByPlayerctl();
            QCOMPARE(meta.value("artist").toString(), t.artist());
            QCOMPARE(meta.value("album").toString(), t.album());
            // The length libmpv measured, to the millisecond of the library's record.
            QVERIFY2(qAbs(meta.value("length").toLongLong() - qint64(t.durationSeconds() * 1e6)) <
                         1000,
                     qPrintable(meta.value("length").toString()));
            QVERIFY2(meta.value("trackid").toString().startsWith(QStringLiteral("/org/tavune/")),
                     qPrintable(meta.value("trackid").toString()));

            // The art is the track's own generated cover, as a PNG file.
            const QUrl art(meta.value("artUrl").toString());
            QVERIFY2(art.isLocalFile(), qPrintable(art.toString()));
            QVERIFY(art.toLocalFile().startsWith(m_covers.path()));
            QImage image(art.toLocalFile(), "PNG");
            QVERIFY(!image.isNull());
            QCOMPARE(image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                     painted(t.colorSeed()));
        }
        QVERIFY(m_c->tracks[1].colorSeed() != m_c->tracks[4].colorSeed());
        // Two tracks never share a track path, whatever their identifiers hold.
        play(1);
        const QString first = metadataByPlayerctl().value("trackid").toString();
        play(2);
        QTRY_VERIFY_WITH_TIMEOUT(metadataByPlayerctl().value("trackid").toString() != first, 20000);
    }

    // Media keys reach the controller's own operations, one after another.
    void transportThroughPlayerctl() {
        play(2);
        struct Step {
            const char* command;
            const char* status;
            int track;
        };
        const Step steps[] = {
            {"play-pause", "Paused", 2}, {"play-pause", "Playing", 2}, {"next", "Playing", 3},
            {"previous", "Playing", 2},  {"pause", "Paused", 2},       {"pause", "Paused", 2},
            {"play", "Playing", 2},      {"play", "Playing", 2},       {"stop", "Paused", 2},
            {"next", "Playing", 3},
        };
        for (const Step& step : steps) {
            playerctl({QString::fromLatin1(step.command)});
            const bool playing = qstrcmp(step.status, "Playing") == 0;
            QTRY_VERIFY2_WITH_TIMEOUT(m_c->playing == playing &&
                                          m_c->current->id() == m_c->tracks[step.track].id(),
                                      step.command, 20000);
            QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}),
                                      QString::fromLatin1(step.status), 20000);
            // Back at the start (the null output's paused report runs a little short).
            if (qstrcmp(step.command, "stop") == 0)
                QTRY_VERIFY_WITH_TIMEOUT(qAbs(m_c->position) < 0.5, 20000);
        }
        // The title the desktop shows followed the skips.
        QTRY_COMPARE_WITH_TIMEOUT(metadataByPlayerctl().value("title").toString(),
                                  m_c->tracks[3].title(), 20000);
    }

    // libmpv's null output reports a paused position up to a few tenths of a
    // second short of where it was sent (the audio it holds back), so the
    // position the player lands on is compared with that much leeway; the
    // Seeked signal carries the exact request.
    void seekAndPosition() {
        play(0);
        playerctl({QStringLiteral("pause")});
        QTRY_VERIFY_WITH_TIMEOUT(!m_c->playing, 20000);
        m_seeked.clear();

        // Absolute (SetPosition), then relative both ways (Seek).
        const struct {
            const char* argument;
            double seconds;
        } moves[] = {{"10", 10.0}, {"5+", 15.0}, {"8-", 7.0}};
        for (const auto& move : moves) {
            playerctl({QStringLiteral("position"), QString::fromLatin1(move.argument)});
            QTRY_VERIFY_WITH_TIMEOUT(!m_seeked.isEmpty(), 20000);
            const double sought = double(m_seeked.takeLast()) / 1e6;
            QVERIFY2(sought <= move.seconds && sought > move.seconds - 0.5,
                     qPrintable(QStringLiteral("%1 went to %2").arg(move.argument).arg(sought)));
            QTRY_VERIFY2_WITH_TIMEOUT(qAbs(m_c->position - sought) < 0.5,
                                      qPrintable(QString::number(m_c->position)), 20000);
            QVERIFY(qAbs(playerctl({QStringLiteral("position")}).toDouble() - sought) < 0.5);
        }
        QVERIFY(m_seeked.isEmpty());

        // A position of another track, or past the end, is not taken: the
        // next seek is the only one the player announces.
        QVERIFY(call(kPlayer, QStringLiteral("SetPosition"),
                     {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/tavune/track/x"))),
                      qlonglong(5'000'000)})
                    .type() == QDBusMessage::ReplyMessage);
        QVERIFY(call(kPlayer, QStringLiteral("SetPosition"),
                     {QVariant::fromValue(m_service->trackPath()),
                      qlonglong((m_c->duration + 1) * 1e6)})
                    .type() == QDBusMessage::ReplyMessage);
        // The window's own seek is announced the same way.
        await(m_c->seek(3));
        QTRY_VERIFY_WITH_TIMEOUT(!m_seeked.isEmpty(), 20000);
        QCOMPARE(m_seeked, QList<qlonglong>{3'000'000});

        // A relative seek beyond the end goes on to the next track.
        playerctl({QStringLiteral("position"), QStringLiteral("600+")});
        QTRY_COMPARE_WITH_TIMEOUT(m_c->current->id(), m_c->tracks[1].id(), 20000);
    }

    // Volume, rate, loop and shuffle are the controller's, in both directions.
    void settingsBothWays() {
        play(0);
        playerctl({QStringLiteral("volume"), QStringLiteral("0.3")});
        QTRY_COMPARE_WITH_TIMEOUT(m_c->volume, 0.3, 20000);
        // The controller holds the new volume at once; the engine has it
        // when libmpv has answered.
        QTRY_COMPARE_WITH_TIMEOUT(m_c->audio->player()->state().volume, 30.0, 20000);

        // The announcement of 0.3 may still be on its way; the one that
        // counts is the last, and it must carry the window's 0.6.
        await(m_c->setVolume(0.6));
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_changes.isEmpty() && m_changes.last().contains("Volume") &&
                qFuzzyCompare(m_changes.last().value("Volume").toDouble(), 0.6),
            20000);
        QCOMPARE(playerctl({QStringLiteral("volume")}).toDouble(), 0.6);

        QVERIFY(setProperty(QStringLiteral("Rate"), 1.25));
        QTRY_COMPARE_WITH_TIMEOUT(m_c->speed, 1.25, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(property(kPlayer, QStringLiteral("Rate")).toDouble(), 1.25,
                                  20000);
        // A rate of 0 means pause; the speed stays.
        QVERIFY(setProperty(QStringLiteral("Rate"), 0.0));
        QTRY_VERIFY_WITH_TIMEOUT(!m_c->playing, 20000);
        QCOMPARE(m_c->speed, 1.25);
        await(m_c->setSpeed(1.0));

        const struct {
            const char* status;
            AppController::RepeatMode mode;
        } loops[] = {{"Track", AppController::RepeatMode::One},
                     {"None", AppController::RepeatMode::Off},
                     {"Playlist", AppController::RepeatMode::All}};
        for (const auto& loop : loops) {
            playerctl({QStringLiteral("loop"), QString::fromLatin1(loop.status)});
            QTRY_COMPARE_WITH_TIMEOUT(m_c->repeatMode, loop.mode, 20000);
            QCOMPARE(playerctl({QStringLiteral("loop")}), QString::fromLatin1(loop.status));
        }
        playerctl({QStringLiteral("shuffle"), QStringLiteral("On")});
        QTRY_VERIFY_WITH_TIMEOUT(m_c->shuffle, 20000);
        playerctl({QStringLiteral("shuffle"), QStringLiteral("Off")});
        QTRY_VERIFY_WITH_TIMEOUT(!m_c->shuffle, 20000);
        while (m_c->repeatMode != AppController::RepeatMode::Off)
            m_c->cycleRepeat();
    }

    // While the game plays a track, the desktop learns no more of it than
    // the player bar shows.
    void theGameHidesTheTrack() {
        play(5);
        const Track& t = m_c->tracks[5];
        QTRY_COMPARE_WITH_TIMEOUT(metadataByPlayerctl().value("title").toString(), t.title(),
                                  20000);
        const QString trackArt = metadataByPlayerctl().value("artUrl").toString();

        m_c->setGameActive(true);
        QTRY_COMPARE_WITH_TIMEOUT(metadataByPlayerctl().value("title").toString(),
                                  QStringLiteral("Угадай трек"), 20000);
        const QVariantMap hidden = metadataByPlayerctl();
        QCOMPARE(hidden.value("artist").toString(),
                 QStringLiteral("Пять секунд • четыре варианта"));
        QVERIFY(hidden.value("artUrl").toString() != trackArt);
        // Nothing of the track anywhere in what the desktop can read.
        const QString everything = playerctl({QStringLiteral("metadata")});
        for (const QString& secret : {t.title(), t.artist(), t.album(), t.id()})
            QVERIFY2(!everything.contains(secret), qPrintable(secret + " in " + everything));
        // Listeners were told, not only those who ask.
        const auto announcedTitle = [this] {
            QVariantMap announced;
            for (const QVariantMap& change : std::as_const(m_changes))
                if (change.contains("Metadata"))
                    announced = change.value("Metadata").toMap();
            return announced.value("xesam:title").toString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(announcedTitle(), QStringLiteral("Угадай трек"), 20000);

        m_c->setGameActive(false);
        QTRY_COMPARE_WITH_TIMEOUT(metadataByPlayerctl().value("title").toString(), t.title(),
                                  20000);
    }

    void raiseAndQuitReachTheWindow() {
        QCOMPARE(call(kRoot, QStringLiteral("Raise")).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(m_raised, 1);
        QCOMPARE(call(kRoot, QStringLiteral("Quit")).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(m_quit, 1);
    }

    // A second Tavune takes an instance name; without a bus the player stays
    // unregistered and plays on.
    void secondInstanceAndNoBus() {
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                              QStringLiteral("tst_mpris other"));
        {
            MprisService second(m_c, &m_coverCache, {});
            QVERIFY(second.registerOn(other));
            QCOMPARE(second.serviceName(),
                     QStringLiteral("org.mpris.MediaPlayer2.tavune.instance%1")
                         .arg(QCoreApplication::applicationPid()));
            const QStringList players = playerctl({QStringLiteral("--list-all")}).split('\n');
            QCOMPARE(players.size(), 2);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("tst_mpris other"));

        MprisService offline(m_c, &m_coverCache, {});
        QVERIFY(!offline.registerOn(QDBusConnection(QStringLiteral("never connected"))));
        QVERIFY(offline.serviceName().isEmpty());
        play(0);
    }
};

QTEST_MAIN(TestMpris)
#include "tst_mpris.moc"
