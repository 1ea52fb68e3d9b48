#include "support/await.h"
#include "support/controllerharness.h"
#include "support/fakeserver.h"

#include <QRandomGenerator>
#include <QTest>
#include <QUuid>

namespace {

// Counts what the soak did, for its closing line.
struct Tally {
    int actions = 0;
    int faults = 0;
    QMap<QByteArray, int> byFault;
};

} // namespace

// A thousand random edits and listening checkpoints while the server fails at
// random in every way it can; once it behaves again, two syncs must leave the
// server exactly where the listener left the library.
class TestSoak : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nothingIsLostUnderRandomFaults() {
        const quint32 seed = qEnvironmentVariableIsSet("TAVUNE_SOAK_SEED")
                                 ? qgetenv("TAVUNE_SOAK_SEED").toUInt()
                                 : QRandomGenerator::global()->generate();
        const int actionCount = qEnvironmentVariableIsSet("TAVUNE_SOAK_ACTIONS")
                                    ? qEnvironmentVariableIntValue("TAVUNE_SOAK_ACTIONS")
                                    : 1000;
        qInfo("soak seed %u (set TAVUNE_SOAK_SEED to repeat)", seed);
        QRandomGenerator random(seed);

        FakeServer server;
        QVERIFY(server.listen());
        server.generateLibrary(40, 4, 7);
        ControllerHarness harness;
        AppController& c = harness.start();
        c.ticker.stop();
        QVERIFY(await(c.login(server.baseUrl(), "anna", server.password, false)));
        QCOMPARE(c.tracks.size(), 40);
        // Time-outs in milliseconds, so "slower than the time-out" is quick.
        c.http->timeoutCap = std::chrono::milliseconds(250);

        Tally tally;
        const bool trace = qEnvironmentVariableIsSet("TAVUNE_SOAK_TRACE");
        server.chaos = [&](const FakeServer::Recorded& r) -> std::optional<FakeServer::Fault> {
            if (trace && (r.route == "T4" || r.route == "T5" || r.route == "T1"))
                qInfo() << "server got" << r.route << r.path << r.body << "conn" << r.connection;
            if (random.bounded(100) >= 35)
                return std::nullopt;
            if (trace)
                qInfo() << "  faulted";
            ++tally.faults;
            switch (random.bounded(6)) {
            case 0:
                ++tally.byFault["500"];
                return FakeServer::Fault(500, R"({"error":"internal"})");
            case 1:
                ++tally.byFault["401"];
                return FakeServer::Fault(401, R"({"error":"expired"})");
            case 2:
                ++tally.byFault["dropped"];
                return FakeServer::Fault(0, {}, "application/json", 0, true);
            case 3:
                ++tally.byFault["past the time-out"];
                return FakeServer::Fault(0, {}, "application/json", 400);
            case 4:
                ++tally.byFault["slow"];
                return FakeServer::Fault(0, {}, "application/json", int(random.bounded(150)));
            default:
                ++tally.byFault["text/plain"];
                return FakeServer::Fault(502, "Bad Gateway", "text/plain");
            }
        };

        const auto anyTrack = [&] {
            return c.tracks.at(int(random.bounded(int(c.tracks.size()))));
        };
        for (; tally.actions < actionCount; ++tally.actions) {
            const int roll = int(random.bounded(100));
            if (roll < 25) {
                const Track t = anyTrack();
                if (trace)
                    qInfo() << "action like" << t.id() << !c.latest(t).liked() << "refreshing"
                            << c.refreshing;
                await(c.toggleLike(t));
            } else if (roll < 33) {
                const Track t = anyTrack();
                if (trace)
                    qInfo() << "action hide" << t.id() << "liked" << c.latest(t).liked()
                            << "refreshing" << c.refreshing;
                await(c.hideTrack(t));
            } else if (roll < 36) {
                await(c.resetHidden());
            } else if (roll < 50 && !c.mixes.isEmpty()) {
                await(c.addToMix(c.mixes.at(int(random.bounded(int(c.mixes.size())))), anyTrack()));
            } else if (roll < 60 && !c.mixes.isEmpty()) {
                const Mix mix = c.mixes.at(int(random.bounded(int(c.mixes.size()))));
                if (!mix.trackIds().isEmpty()) {
                    const QString id =
                        mix.trackIds().at(int(random.bounded(int(mix.trackIds().size()))));
                    const auto t = std::find_if(c.tracks.cbegin(), c.tracks.cend(),
                                                [&](const Track& x) { return x.id() == id; });
                    if (t != c.tracks.cend())
                        await(c.removeFromMix(mix, *t));
                }
            } else if (roll < 85) {
                // A listening checkpoint, as the player's clock makes them:
                // sometimes a new track starts, otherwise the open one grows.
                if (!c.eventId || random.bounded(100) < 30) {
                    c.current = anyTrack();
                    c.eventId = QUuid::createUuid().toString(QUuid::WithoutBraces);
                    c.playedAt = QDateTime::currentDateTimeUtc();
                    c.listened = 0;
                }
                c.listened += 1 + random.bounded(30);
                await(c._checkpoint(random.bounded(100) < 10));
            } else if (roll < 93) {
                auto running = c.refresh(); // the window's refresh does not wait either
                Q_UNUSED(running);
            } else {
                auto running = c.sync();
                Q_UNUSED(running);
            }
            if (random.bounded(100) < 30)
                QTest::qWait(int(random.bounded(20)));
        }

        // The server behaves again; let what runs finish, then sync twice.
        server.chaos = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(!c.syncing && !c.refreshing, 20000);
        await(c.sync());
        await(c.sync());
        QVERIFY2(await(c.store->pending()).isEmpty(), "actions are still queued after two syncs");

        // Likes and hidden flags.
        QSet<QString> localLikes;
        for (const Track& t : std::as_const(c.tracks))
            if (t.liked())
                localLikes.insert(t.id());
        QCOMPARE(server.liked, localLikes);
        QCOMPARE(server.hidden, c.hidden);

        // Playlists: same names and track lists.
        QCOMPARE(server.playlists.size(), c.mixes.size());
        for (const Mix& mix : std::as_const(c.mixes)) {
            const auto it = std::find_if(server.playlists.cbegin(), server.playlists.cend(),
                                         [&](const auto& p) { return p.id == mix.id(); });
            QVERIFY2(it != server.playlists.cend(), qPrintable("no playlist " + mix.id()));
            QCOMPARE(it->name, mix.name());
            QCOMPARE(it->trackIds, mix.trackIds());
        }

        // Every listening event, with its last listened time.
        int events = 0;
        const Json history = c.events.toJson();
        for (const auto& [id, event] : history.toObject()) {
            ++events;
            QVERIFY2(server.events.contains(id),
                     qPrintable("event " + id + " never reached the server"));
            QCOMPARE(server.events.value(id)[u"listened_seconds"].toDouble(),
                     event[u"listened_seconds"].toDouble());
        }
        QCOMPARE(server.events.size(), events);

        QStringList kinds;
        for (auto it = tally.byFault.cbegin(); it != tally.byFault.cend(); ++it)
            kinds << QString::fromLatin1(it.key()) + " " + QString::number(it.value());
        qInfo(
            "soak: %d actions, %d faulted requests (%s), %lld likes, %lld hidden, %lld playlists, "
            "%d listening events; lost 0",
            tally.actions, tally.faults, qPrintable(kinds.join(", ")),
            static_cast<long long>(localLikes.size()), static_cast<long long>(c.hidden.size()),
            static_cast<long long>(c.mixes.size()), events);
        harness.stop();
    }
};

QTEST_GUILESS_MAIN(TestSoak)
#include "tst_soak.moc"
