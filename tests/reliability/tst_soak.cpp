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
    int switches = 0;
    QMap<QByteArray, int> byFault;
};

} // namespace

// A thousand random edits and listening checkpoints while the server fails at
// random in every way it can, refuses changes for good, loses answers after
// acting on them, and the listener now and then signs in to another server
// and back while a sync runs; once it behaves again, two syncs must leave the
// server exactly where the listener left the library, apart from the changes
// it refused, and the other server must have received none of them.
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
        FakeServer other;
        QVERIFY(other.listen());
        other.generateLibrary(5, 1, 9);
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
            const bool change =
                r.route == "T4" || r.route == "T5" || r.route == "P4" || r.route == "E1";
            switch (random.bounded(9)) {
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
            case 5: {
                if (!change)
                    return std::nullopt;
                ++tally.byFault["refused"];
                return FakeServer::Fault(random.bounded(2) ? 404 : 422, R"({"error":"refused"})");
            }
            case 6: {
                ++tally.byFault["answer lost after acting"];
                FakeServer::Fault lost;
                lost.drop = true;
                lost.acted = true;
                return lost;
            }
            case 7: {
                ++tally.byFault["cut body"];
                FakeServer::Fault cut;
                cut.cutAfter = random.bounded(8);
                cut.announceLength = random.bounded(2) == 0;
                return cut;
            }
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
            } else if (roll < 92) {
                auto running = c.refresh(); // the window's refresh does not wait either
                Q_UNUSED(running);
            } else if (roll < 94) {
                // A sync starts while a sign-in to the other server waits for
                // its answer; then back, as often as the first server refuses.
                // (A switch is refused while a sync or refresh runs.)
                QTRY_VERIFY_WITH_TIMEOUT(!c.syncing && !c.refreshing, 20000);
                ++tally.switches;
                other.fail("A1", FakeServer::Fault(0, {}, "application/json",
                                                   int(random.bounded(60)), false, 1));
                auto signingIn = c.login(other.baseUrl(), "anna", other.password, false);
                auto running = c.sync();
                Q_UNUSED(running);
                QVERIFY(await(std::move(signingIn)));
                QCOMPARE(c.server, other.baseUrl());
                int tries = 0;
                while (!await(c.login(server.baseUrl(), "anna", server.password, false)))
                    QVERIFY2(++tries < 50, "cannot sign in to the first server again");
                QCOMPARE(c.tracks.size(), 40);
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

        // Nothing of this account reached the other server.
        for (const char* route : {"T4", "T5", "P4", "E1"})
            QVERIFY2(other.requestsFor(route).isEmpty(), route);

        // What the server refused for good it does not have; the rest it has.
        QSet<QString> refused;
        const std::optional<Json> setAside = await(c.store->read(LocalStore::refusedKey));
        if (setAside)
            for (const Json& action : setAside->toArray())
                refused.insert(action[u"id"].toString());
        QCOMPARE(c.refusedActions, int(refused.size()));
        const auto filtered = [&refused](const QSet<QString>& ids, const QString& prefix) {
            QSet<QString> kept;
            for (const QString& id : ids)
                if (!refused.contains(prefix + id))
                    kept.insert(id);
            return kept;
        };
        QSet<QString> localLikes;
        for (const Track& t : std::as_const(c.tracks))
            if (t.liked())
                localLikes.insert(t.id());
        QCOMPARE(filtered(server.liked, "like-"), filtered(localLikes, "like-"));
        QCOMPARE(filtered(server.hidden, "hide-"), filtered(c.hidden, "hide-"));

        // Playlists: same names and track lists.
        QCOMPARE(server.playlists.size(), c.mixes.size());
        for (const Mix& mix : std::as_const(c.mixes)) {
            if (refused.contains("mix-" + mix.id()))
                continue;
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
            if (refused.contains("event-" + id))
                continue;
            ++events;
            QVERIFY2(server.events.contains(id),
                     qPrintable("event " + id + " never reached the server"));
            QCOMPARE(server.events.value(id)[u"listened_seconds"].toDouble(),
                     event[u"listened_seconds"].toDouble());
        }
        // (An event refused once may have been accepted with a later checkpoint.)
        int serverEvents = 0;
        for (auto it = server.events.cbegin(); it != server.events.cend(); ++it)
            if (!refused.contains("event-" + it.key()))
                ++serverEvents;
        QCOMPARE(serverEvents, events);

        QStringList kinds;
        for (auto it = tally.byFault.cbegin(); it != tally.byFault.cend(); ++it)
            kinds << QString::fromLatin1(it.key()) + " " + QString::number(it.value());
        qInfo("soak: %d actions, %d faulted requests (%s), %d account switches, %lld refused, "
              "%lld likes, %lld hidden, %lld playlists, %d listening events; lost 0",
              tally.actions, tally.faults, qPrintable(kinds.join(", ")), tally.switches,
              static_cast<long long>(refused.size()), static_cast<long long>(localLikes.size()),
              static_cast<long long>(c.hidden.size()), static_cast<long long>(c.mixes.size()),
              events);
        harness.stop();
    }
};

QTEST_GUILESS_MAIN(TestSoak)
#include "tst_soak.moc"
