/*
 * Runs an AppController against an in-process fake HTTP server and compares three things: the
 * requests the server recorded, the state the controller holds in memory, and what its local store
 * keeps. Each test gets a new server with a generated library and a new harness; startSignedIn
 * then starts the controller, whose first refresh is done by the time it returns. From there a
 * test typically injects a fault on a route, edits or refreshes, and checks what was sent and what
 * stayed queued. Some tests stop the harness and start it again to see what outlives a restart.
 * Two others leave the controller out and drive HttpClient directly against a local socket or a
 * host with an untrusted certificate.
 */
#include "net/routes.h"
#include "support/await.h"
#include "support/controllerharness.h"
#include "support/fakeserver.h"
#include "support/localhttpserver.h"
#include "support/logcapture.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// Keeps the order of arrival and the repeats, so a test can compare the exact sequence: three
// requests for P2 give three entries.
QByteArrayList routeKeys(const QList<FakeServer::Recorded>& requests) {
    QByteArrayList keys;
    for (const auto& r : requests)
        keys << r.route;
    return keys;
}

} // namespace

// The controller against the fake server over real HTTP: refresh, sync and
// the queue, the client's redirect and token rules.
class TestSync : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    // Declared after the server, so it is also destroyed before it, the same order that cleanup()
    // follows by hand.
    std::unique_ptr<ControllerHarness> m_harness;
    // Borrowed from the harness, which owns the controller. The tests leave it alone between
    // m_harness->stop() and the next startSignedIn(), which points it at the newly started
    // controller.
    AppController* c = nullptr;

    // A signed-in start: the saved address and token of the fake server's account.
    AppController& startSignedIn() {
        // The account is saved before start(), because the controller picks it up while starting.
        // Calling this again after m_harness->stop() therefore acts as a restart of the same
        // signed-in program.
        m_harness->saveAccount(m_server->baseUrl(), m_server->username, m_server->token);
        c = &m_harness->start();
        // With the ticker stopped, state changes when a test asks for it and not because time has
        // passed in the middle of a check.
        c->ticker.stop();
        return *c;
    }

    // Reads the queue from the store itself, not from a copy in the controller, and in the order
    // in which the actions will be sent.
    QList<PendingAction> pending() { return await(c->store->pending()); }

private Q_SLOTS:
    void init() {
        m_server = std::make_unique<FakeServer>();
        QVERIFY(m_server->listen());
        // Several tests count on these sizes: 60 tracks and 3 playlists, hence three P2 requests
        // in a refresh.
        m_server->generateLibrary(60, 3, 7);
        // Must be set before startSignedIn(), which copies it into the saved account.
        m_server->token = QStringLiteral("token-of-anna");
        m_harness = std::make_unique<ControllerHarness>();
    }
    void cleanup() {
        // The controller goes first, so that it is never left running against a server that has
        // been destroyed.
        m_harness.reset();
        m_server.reset();
    }

    void aRefreshFetchesEverythingInOrder() {
        // Nothing here calls refresh(): the requests checked below all come from the start itself.
        startSignedIn();
        QVERIFY(c->online);
        QVERIFY(!c->demo);
        QCOMPARE(c->message, QString());
        const QByteArrayList keys = routeKeys(m_server->requests());
        // A3 first; then the library; then four at once; then each playlist; then R1.
        QCOMPARE(keys.first(), QByteArray("A3"));
        QCOMPARE(keys.at(1), QByteArray("T1"));
        // Requests 2 to 5 are sent together and may arrive in any order, so they are compared as a
        // set. The positions around them are fixed and are compared exactly.
        QCOMPARE(QSet<QByteArray>(keys.begin() + 2, keys.begin() + 6),
                 QSet<QByteArray>({"S1", "S2", "P1", "S3"}));
        // One P2 for each of the three generated playlists, then R1, and nothing after it. An
        // extra or repeated request would fail here.
        QCOMPARE(keys.mid(6), QByteArrayList({"P2", "P2", "P2", "R1"}));
        const auto t1 = m_server->requestsFor("T1").first();
        QCOMPARE(t1.query.queryItemValue("limit"), QStringLiteral("5000"));
        QCOMPARE(t1.headers.value("authorization"), QByteArray("Bearer token-of-anna"));
        const auto p2 = m_server->requestsFor("P2");
        // The playlists are fetched in the server's own order, so request i must name playlist i.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(QString::fromUtf8(p2[i].path), "/api/playlists/" + m_server->playlists[i].id);
        const auto r1 = m_server->requestsFor("R1").first();
        QCOMPARE(r1.query.queryItemValue("discovery"), QStringLiteral("0.45"));
        QCOMPARE(r1.query.queryItemValue("limit"), QStringLiteral("24"));

        QCOMPARE(c->tracks.size(), 60);
        QCOMPARE(c->mixes.size(), 3);
        QCOMPARE(c->mixes[1].trackIds(), m_server->playlists[1].trackIds);
        QCOMPARE(c->embeddings.size(), m_server->embeddings.size());
        QVERIFY(!c->stats.empty());
        QVERIFY(!c->suggestions.isEmpty());
        // The answers must also have reached the store, since memory alone would not give a later
        // offline start anything to show.
        for (const char* key : {"tracks", "stats", "mixes", "embeddings"})
            QVERIFY2(await(c->store->read(key)).has_value(), key);
    }

    void discoveryIsSentWithAFraction() {
        startSignedIn();
        // Drops the requests of the start, which included an R1 of its own, so that first() below
        // is the one setDiscovery() caused.
        m_server->clearRequests();
        await(c->setDiscovery(1.0));
        // A whole number must keep its fraction in the query. Ordinary number formatting would
        // turn 1.0 into "1".
        QCOMPARE(m_server->requestsFor("R1").first().query.queryItemValue("discovery"),
                 QStringLiteral("1.0"));
    }

    // Any failing route leaves the player offline with its cached library
    // and says nothing.
    void aFailedRefreshKeepsTheCache_data() {
        QTest::addColumn<QByteArray>("route");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QByteArray>("contentType");
        // Seven routes, each failing in two ways, give 14 rows; the two rows after the loop make
        // 16.
        for (const char* route : {"A3", "T1", "S1", "S2", "P1", "S3", "P2"}) {
            QTest::addRow("%s answers 500", route)
                << QByteArray(route) << 500 << false << QByteArray("application/json");
            QTest::addRow("%s drops", route)
                << QByteArray(route) << 0 << true << QByteArray("application/json");
        }
        QTest::newRow("A3 answers 401")
            << QByteArray("A3") << 401 << false << QByteArray("application/json");
        QTest::newRow("T1 as text/plain")
            << QByteArray("T1") << 200 << false << QByteArray("text/plain");
    }
    void aFailedRefreshKeepsTheCache() {
        QFETCH(QByteArray, route);
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(QByteArray, contentType);
        // The start has to succeed, because it fills the cache that the failing refresh must then
        // preserve. The fault is set only afterwards.
        startSignedIn();
        QVERIFY(c->online);
        FakeServer::Fault fault;
        fault.status = status;
        fault.drop = drop;
        fault.contentType = contentType;
        // A text/plain answer that holds valid JSON is still not decoded.
        fault.body = status == 200 ? QByteArray("[]") : QByteArray(R"({"error":"broken"})");
        m_server->fail(route, fault);
        // Makes the server's library differ from the cached one. If a failed answer were taken
        // after all, the count would drop from 60 to 59.
        m_server->tracks.removeLast();
        // The failure shows only in the controller's state: refresh() itself finishes without
        // throwing, otherwise the test would end here.
        await(c->refresh());
        QVERIFY(!c->online);
        QCOMPARE(c->message, QString());
        QVERIFY(!c->refreshing);
        // Only these two routes fail before a good library answer is in. For the later ones the 59
        // tracks have already arrived, so the count is left unchecked.
        if (route == "A3" || route == "T1")
            QCOMPARE(c->tracks.size(), 60); // the cached library stays
        QVERIFY(!c->suggestions.isEmpty()); // local ones instead
    }

    void refreshIsSkippedWhileBusyOrDownloading() {
        startSignedIn();
        m_server->clearRequests();
        c->busy = true;
        await(c->refresh());
        QVERIFY(m_server->requests().isEmpty());
        // The argument overrides busy, so the same state that stopped the plain call above now
        // lets the library request through.
        await(c->refresh(true));
        QVERIFY(!m_server->requestsFor("T1").isEmpty());
        c->busy = false;
        m_server->clearRequests();
        // One unfinished download is enough to hold back a plain refresh, even though busy is
        // false again.
        c->downloads.insert("x", 0.5);
        await(c->refresh());
        QVERIFY(m_server->requests().isEmpty());
        c->downloads.clear();
    }

    // Pending likes win, a playlist with a pending change keeps its local
    // version, local copies survive, tracks gone from the server leave.
    void refreshMergesLocalState() {
        startSignedIn();
        // With both routes answering 503, the like and the playlist change made below stay in the
        // queue. They are the local state that the refresh has to merge.
        m_server->fail("T4", {503, R"({"error":"later"})", "application/json", 0, false, -1});
        m_server->fail("P4", {503, R"({"error":"later"})", "application/json", 0, false, -1});
        const Track liked = c->tracks[0];
        const bool wasLiked = liked.liked();
        await(c->toggleLike(liked));
        const Mix mix = c->mixes[0];
        // A Track needs a starting value here; the loop then replaces it with the track whose id
        // comes first in the mix.
        Track first = c->tracks[0];
        for (const Track& t : std::as_const(c->tracks))
            if (t.id() == mix.trackIds().first())
                first = t;
        await(c->removeFromMix(mix, first));
        QStringList expectedIds = mix.trackIds();
        expectedIds.removeAll(first.id());
        // Both edits start a sync in the background. It has to end before the state is changed by
        // hand, or the two would overlap.
        QTRY_VERIFY(!c->syncing);

        const QString copyPath = *c->dataDir + "/copy.mp3";
        // Gives the track a local file in memory only. The server knows nothing of the path, so
        // the refresh must carry it over from the old list.
        c->tracks[1] = c->tracks[1].copy(false, std::nullopt, copyPath);
        // Takes index 2 on both sides to be the same track, which holds because the controller
        // keeps the server's order.
        const QString goneId = c->tracks[2].id();
        m_server->tracks.removeAt(2);
        m_server->playlists[1].name = QStringLiteral("Renamed on the server");

        await(c->refresh());
        QCOMPARE(c->latest(liked).liked(), !wasLiked);
        QCOMPARE(c->mixes[0].trackIds(), expectedIds);
        QCOMPARE(c->mixes[1].name(), QStringLiteral("Renamed on the server"));
        // Index 1 still names the same track after the refresh, because the track removed stood
        // behind it.
        QCOMPARE(*c->latest(c->tracks[1]).localPath(), copyPath);
        for (const Track& t : std::as_const(c->tracks))
            QVERIFY(t.id() != goneId);
        // The 60 generated tracks less the one removed from the server.
        QCOMPARE(c->tracks.size(), 59);
        // Tracks of one format from the server share its text.
        const auto sameFormat =
            std::find_if(c->tracks.cbegin() + 1, c->tracks.cend(),
                         [&](const Track& t) { return t.format() == c->tracks[0].format(); });
        QVERIFY(sameFormat != c->tracks.cend());
        // Compares the addresses of the character data, not the text. Equal addresses mean that
        // both strings share one buffer, so a large library does not hold a copy of the format per
        // track.
        QCOMPARE(sameFormat->format().constData(), c->tracks[0].format().constData());
    }

    // A like or playlist change that is queued, sent and accepted while the
    // refresh's answer (made before it) is on its way survives the refresh.
    void anEditSentDuringARefreshSurvivesIt_data() {
        QTest::addColumn<QByteArray>("lateRoute");
        QTest::newRow("like while the library is on its way") << QByteArray("T1");
        QTest::newRow("playlist change while its contents are on their way") << QByteArray("P2");
    }
    void anEditSentDuringARefreshSurvivesIt() {
        QFETCH(QByteArray, lateRoute);
        startSignedIn();
        const Mix mix = c->mixes.first();
        // A track that is neither liked nor in the mix makes both edits additions: toggleLike()
        // turns the like on, and addToMix() puts the id at the end, where last() looks for it.
        const Track track =
            *std::find_if(c->tracks.cbegin(), c->tracks.cend(), [&](const Track& t) {
                return !t.liked() && !mix.trackIds().contains(t.id());
            });
        // Status 0 leaves the route's normal answer in place and only holds it back. It is stale,
        // so it shows the server as it was before the edit, and it applies to one request, so
        // later ones are answered at once.
        FakeServer::Fault late(0, {}, "application/json", 400);
        late.stale = true;
        late.times = 1;
        m_server->fail(lateRoute, late);
        m_server->clearRequests();

        // Started but not awaited, so that the edit can be made while the refresh is running.
        // Waiting for the recorded request makes sure that the late answer is already due before
        // anything changes.
        auto refreshing = c->refresh();
        QTRY_COMPARE(m_server->requestsFor(lateRoute).size(), 1);
        if (lateRoute == "T1")
            await(c->toggleLike(track));
        else
            await(c->addToMix(mix, track));
        // Sent and accepted before the stale answer arrives.
        QTRY_VERIFY(!c->syncing);
        QVERIFY(pending().isEmpty());
        // Checks the scenario itself: the edit is accepted and off the queue while the refresh is
        // still waiting. Without this, an edit made after the refresh would pass the test and
        // prove nothing.
        QVERIFY(c->refreshing);
        await(std::move(refreshing));
        QVERIFY(c->online);

        if (lateRoute == "T1") {
            QVERIFY(m_server->liked.contains(track.id()));
            QVERIFY(c->latest(track).liked());
        } else {
            // The server must have the added track at the end, and the controller must show the
            // same list, although the answer it has just received lacked that track.
            const auto& server = m_server->playlists.first();
            QCOMPARE(server.trackIds.last(), track.id());
            QCOMPARE(c->mixes.first().trackIds(), server.trackIds);
        }
    }

    void syncStopsAtTheFirstFailure() {
        startSignedIn();
        const QString first = c->tracks[0].id();
        const routes::QueuedAction a = routes::likeTrack(first, true);
        const routes::QueuedAction b = routes::hideTrack(c->tracks[1].id(), true);
        const routes::QueuedAction m =
            routes::setPlaylistTracks(m_server->playlists[0].id, {first});
        // Written straight into the store, because the controller's own edits would start a sync
        // after each one. All three are in the queue, in this order, before the first is sent.
        for (const auto& action : {a, b, m})
            await(c->store->enqueue(action.id, action.method, action.route, action.payload));
        m_server->fail("T5", {500, R"({"error":"no"})", "application/json", 0, false, -1});
        await(c->sync());
        QVERIFY(!c->online);
        // The like went out, the hide failed on T5, and the playlist change was never tried. Two
        // of the three are left, in their old order, with the failed one first.
        const QList<PendingAction> left = pending();
        QCOMPARE(left.size(), 2);
        QCOMPARE(left[0].id, b.id);
        QCOMPARE(left[1].id, m.id);
        QVERIFY(m_server->requestsFor("P4").isEmpty());
        QCOMPARE(m_server->requestsFor("T4").first().body, QByteArray(R"({"enabled":true})"));
    }

    // An action the server refuses for good (a listening event of a track
    // it no longer has) is set aside and kept, and those behind it go out;
    // one it may take later stops the run, and the refresh is not online.
    void aRefusedActionDoesNotBlockTheQueue_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("setAside");
        // Asking again would not change these answers. 401, 408 and 429 below are also client
        // errors, but a new sign-in or a later try can make the same request succeed, so they must
        // not cost the listener the action.
        for (int status : {400, 403, 404, 409, 422})
            QTest::addRow("%d sets it aside", status) << status << false << true;
        for (int status : {401, 408, 429, 500, 503})
            QTest::addRow("%d stops the sync", status) << status << false << false;
        QTest::newRow("a dropped connection stops the sync") << 0 << true << false;
    }
    void aRefusedActionDoesNotBlockTheQueue() {
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(bool, setAside);
        startSignedIn();
        JsonObject event;
        event.append("id", "31111111-2222-4333-8444-555555555555");
        // An id the generated library does not contain.
        event.append("track_id", "removed-from-the-server");
        event.append("listened_seconds", 30.0);
        event.append("skipped", false);
        event.append("played_at", "2026-01-02T03:04:05.000Z");
        const routes::QueuedAction refused = routes::listeningEvent(Json(std::move(event)));
        const Track track = c->tracks[3];
        const routes::QueuedAction like = routes::likeTrack(track.id(), !track.liked());
        const routes::QueuedAction mix =
            routes::setPlaylistTracks(m_server->playlists[0].id, {track.id()});
        // The refused action goes first, so that the two behind it show whether it blocks the
        // queue.
        for (const auto& action : {refused, like, mix})
            await(c->store->enqueue(action.id, action.method, action.route, action.payload));
        m_server->fail("E1",
                       {status, R"({"error":"no such track"})", "application/json", 0, drop, -1});
        // The expected warning has to be announced before the call that logs it. It is also a
        // check: QTest fails the test if the message never comes.
        if (setAside)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused POST /api/events with " +
                                                                  QString::number(status)));

        await(c->refresh());
        QVERIFY(!c->refreshing);
        // Nothing may be lost or reordered: all three actions remain, and no T4 request shows that
        // the run stopped at the first one.
        if (!setAside) {
            QVERIFY(!c->online);
            QCOMPARE(c->refusedActions, 0);
            const QList<PendingAction> left = pending();
            QCOMPARE(left.size(), 3);
            QCOMPARE(left[0].id, refused.id);
            QCOMPARE(left[1].id, like.id);
            QCOMPARE(left[2].id, mix.id);
            QVERIFY(m_server->requestsFor("T4").isEmpty());
            return;
        }
        QVERIFY(c->online);
        QVERIFY(pending().isEmpty());
        QCOMPARE(m_server->liked.contains(track.id()), !track.liked());
        QCOMPARE(m_server->playlists[0].trackIds, QStringList{track.id()});
        QCOMPARE(c->refusedActions, 1);
        // Refused again, as the open event's next checkpoint would be: it
        // takes the earlier one's place.
        await(c->store->enqueue(refused.id, refused.method, refused.route, refused.payload));
        // Each ignoreMessage() covers one message, so the second refusal needs its own.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused POST /api/events with " +
                                                              QString::number(status)));
        await(c->sync());
        // Still 1 and not 2, because the entry is found by the action's id, which is the same both
        // times.
        QCOMPARE(c->refusedActions, 1);

        // Kept across a restart, and sent no more.
        m_harness->stop();
        // Cleared between the two runs, so that an E1 found below could come only from the
        // restarted controller, whose start would send anything still in the queue.
        m_server->clearRequests();
        startSignedIn();
        QCOMPARE(c->refusedActions, 1);
        QVERIFY(m_server->requestsFor("E1").isEmpty());
        // Read from the store directly, to see the saved form and not only the counter: one entry,
        // with the route and the status it was refused with.
        const std::optional<Json> kept = await(c->store->read(LocalStore::refusedKey));
        QVERIFY(kept && kept->isArray());
        QCOMPARE(kept->toArray().size(), std::size_t(1));
        const Json& entry = kept->toArray().front();
        QCOMPARE(entry[u"route"].toString(), QStringLiteral("/api/events"));
        QCOMPARE(entry[u"status"].toInt64(), qint64(status));

        await(c->forgetRefused());
        QCOMPARE(c->refusedActions, 0);
        // The second restart shows that forgetting reached the store. A counter reset in memory
        // alone would be back at 1.
        m_harness->stop();
        startSignedIn();
        QCOMPARE(c->refusedActions, 0);
    }

    void anActionChangedInFlightIsNotLost() {
        startSignedIn();
        const Track t = c->tracks[5];
        const bool before = t.liked();
        m_server->fail("T4", {0, {}, "application/json", 400, false, 1}); // slow, then fine
        await(c->toggleLike(t)); // starts a sync that waits on the slow answer
        QTRY_VERIFY(!m_server->requestsFor("T4").isEmpty() || c->syncing);
        await(c->toggleLike(t)); // changed back while the first is on its way
        QTRY_VERIFY_WITH_TIMEOUT(!c->syncing, 5000);
        const QList<PendingAction> left = pending();
        // Accepting the first request must not remove the entry that has changed since. For a
        // track not liked at first, "true" is sent, "false" replaces it in the queue, and "false"
        // must still be there when the answer comes.
        QCOMPARE(left.size(), 1);
        QCOMPARE(left[0].payload, before ? QStringLiteral(R"({"enabled":true})")
                                         : QStringLiteral(R"({"enabled":false})"));
        // The second run sends the newer payload, which brings the server back to the state before
        // both toggles.
        await(c->sync());
        QVERIFY(pending().isEmpty());
        QCOMPARE(m_server->liked.contains(t.id()), before);
    }

    // Quitting right after listening: the program's last step stores and
    // queues the event before the store closes.
    void theLastSecondsAreQueuedOnQuit() {
        startSignedIn();
        // Sets up a listening in progress by hand, eight seconds into a track, without playing
        // anything.
        c->current = c->tracks[0];
        c->eventId = QStringLiteral("21111111-2222-4333-8444-555555555555");
        c->playedAt = QDateTime::currentDateTimeUtc();
        c->listened = 8;
        await(c->finish());
        // Copied while the controller still exists; the store is reopened from this folder once it
        // has stopped.
        const QString folder = *c->dataDir;
        // What finish() stored is not stored again into the closed store.
        {
            // The capture lives only as long as this block, so it covers what the shutdown logs
            // and nothing else.
            const LogCapture log;
            m_harness->stop();
        }
        const QString logged = LogCapture::lines().join(u'\n');
        QVERIFY2(!logged.contains(QStringLiteral("store is closed")), qPrintable(logged));
        // A store opened anew reads what is on disk, which shows that the event was saved and not
        // merely held by the controller.
        auto store = LocalStore::open(folder);
        const QList<PendingAction> queued = await(store->pending());
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued.first().id, QStringLiteral("event-21111111-2222-4333-8444-555555555555"));
        QVERIFY(queued.first().payload.contains(QStringLiteral("\"listened_seconds\":8")));
        await(store->close());
    }

    void eventsOfDemoTracksAreNeverQueued() {
        startSignedIn();
        Track::Fields f;
        f.id = "demo-1";
        f.title = "Afterglow";
        f.artist = "Tavune Sessions";
        f.demo = true;
        c->current = Track(f);
        c->eventId = QStringLiteral("11111111-2222-4333-8444-555555555555");
        c->playedAt = QDateTime::currentDateTimeUtc();
        c->listened = 12;
        await(c->_checkpoint());
        // The event is still recorded in memory; only the queue, and so the server, is spared.
        QVERIFY(c->events.contains(*c->eventId));
        QVERIFY(pending().isEmpty());
        // The same event id, now with a track from the library, does get queued. This shows that
        // the demo flag kept it out before, and not a gap in the state set up above.
        c->current = c->tracks[0];
        await(c->_checkpoint());
        QCOMPARE(pending().size(), 1);
        QCOMPARE(pending().first().id, "event-" + *c->eventId);
    }

    // The client's own rules for redirects: the token stays with the origin
    // it was given for; no more than five hops; never down to http.
    void redirects_data() {
        QTest::addColumn<int>("hops");
        QTest::addColumn<bool>("otherOrigin");
        QTest::addColumn<bool>("arrives");
        QTest::addColumn<bool>("tokenArrives");
        QTest::newRow("same origin keeps the token") << 1 << false << true << true;
        QTest::newRow("five hops") << 5 << false << true << true;
        QTest::newRow("a sixth hop fails") << 6 << false << false << false;
        // (The other server then refuses the request for want of a token.)
        QTest::newRow("another origin gets no token") << 1 << true << true << false;
    }
    void redirects() {
        QFETCH(int, hops);
        QFETCH(bool, otherOrigin);
        QFETCH(bool, arrives);
        QFETCH(bool, tokenArrives);
        startSignedIn();
        // A second server on the same machine listens on another port, which is enough to make it
        // another origin.
        FakeServer other;
        QVERIFY(other.listen());
        FakeServer& target = otherOrigin ? other : *m_server;
        // Builds a chain that ends at /api/stats. With 5 hops, /hop/0 leads through /hop/4 to the
        // target, which makes five redirects; with 6, the target lies one redirect too far. Only
        // the last step can name the other server; the rest are relative paths.
        for (int i = 0; i < hops; ++i) {
            const QByteArray next =
                i + 1 < hops
                    ? "/hop/" + QByteArray::number(i + 1)
                    : (otherOrigin ? other.baseUrl().toUtf8() : QByteArray()) + "/api/stats";
            m_server->redirect("/hop/" + QByteArray::number(i), next);
        }
        m_server->clearRequests();
        HttpRequest request;
        request.url = QUrl(m_server->baseUrl() + "/hop/0");
        bool ok = true;
        try {
            await(c->http->send(c->authorized(request)));
        } catch (const HttpError&) {
            ok = false;
        }
        // Arriving is not enough for success: the other origin gets the request without a token
        // and refuses it, so send() throws there too.
        QCOMPARE(ok, arrives && tokenArrives);
        const auto arrived = target.requestsFor("S1");
        QCOMPARE(arrived.size(), arrives ? 1 : 0);
        if (arrives)
            QCOMPARE(arrived.first().headers.contains("authorization"), tokenArrives);
    }

    // A request that changes something is read off a connection of its own:
    // each way an answer can be framed, and each way it can fail to come.
    void aPostReadsEveryShapeOfAnswer_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("thenClose");
        QTest::addColumn<int>("failure"); // an HttpError::Kind, or -1 for none
        const QByteArray json = "Content-Type: application/json\r\n";
        const auto kind = [](HttpError::Kind k) { return int(k); };
        // The body {"id":"p1"} is 11 bytes long, and the good answers below all carry the same
        // one, so a single check of the id serves them all.
        QTest::newRow("with a length")
            << "HTTP/1.1 201 Created\r\n" + json + "Content-Length: 11\r\n\r\n{\"id\":\"p1\"}"
            << false << -1;
        // The chunks hold 4 and 7 bytes and together make the same 11-byte body. The split falls
        // inside a string, so neither part is valid JSON alone, and neither the extension nor the
        // trailer may end up in the body.
        QTest::newRow("in chunks, with an extension and a trailer")
            << "HTTP/1.1 200 OK\r\n" + json +
                   "Transfer-Encoding: chunked\r\n\r\n4;x=y\r\n{\"id\r\n7\r\n\":\"p1\"}\r\n0\r\n"
                   "X-Done: 1\r\n\r\n"
            << false << -1;
        // With neither a length nor chunks, only the close marks the end of the body, so here a
        // close is success and not a failure.
        QTest::newRow("up to the close")
            << "HTTP/1.1 200 OK\r\n" + json + "\r\n{\"id\":\"p1\"}" << true << -1;
        // The interim head is not the answer: the client has to skip it and read a second head
        // from the same connection.
        QTest::newRow("after 100 Continue")
            << "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n" + json +
                   "Content-Length: 11\r\n\r\n{\"id\":\"p1\"}"
            << false << -1;
        // Converted to UTF-8 first, because Content-Length counts bytes and each Cyrillic letter
        // takes two.
        const QByteArray refusal = QStringLiteral("{\"error\":\"Неверное смещение\"}").toUtf8();
        QTest::newRow("a refusal")
            << "HTTP/1.1 409 Conflict\r\n" + json +
                   "Content-Length: " + QByteArray::number(refusal.size()) + "\r\n\r\n" + refusal
            << false << kind(HttpError::Kind::Status);
        // Only 11 of the 40 announced bytes come before the close. The part received is valid
        // JSON, yet it must not pass for a whole answer.
        QTest::newRow("shorter than its length")
            << "HTTP/1.1 200 OK\r\n" + json + "Content-Length: 40\r\n\r\n{\"id\":\"p1\"}" << true
            << kind(HttpError::Kind::Interrupted);
        // The close comes after a complete chunk but without the closing chunk of size 0, so the
        // body counts as cut short.
        QTest::newRow("chunks cut short")
            << "HTTP/1.1 200 OK\r\n" + json + "Transfer-Encoding: chunked\r\n\r\n4\r\n{\"id\r\n"
            << true << kind(HttpError::Kind::Interrupted);
        QTest::newRow("not HTTP") << QByteArray("hello\r\n\r\n") << true
                                  << kind(HttpError::Kind::NoResponse);
        QTest::newRow("closed without a word")
            << QByteArray() << true << kind(HttpError::Kind::NoResponse);
        // The connection stays open and nothing is written, so only the client's own timeout can
        // end the wait.
        QTest::newRow("silence") << QByteArray() << false << kind(HttpError::Kind::TimedOut);
    }
    void aPostReadsEveryShapeOfAnswer() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, thenClose);
        QFETCH(int, failure);
        // Reads the request (head and announced body), then says its piece.
        QTcpServer tcp;
        QVERIFY(tcp.listen(QHostAddress::LocalHost));
        QByteArray received;
        connect(&tcp, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* socket = tcp.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                // The request may come in several pieces, so they are collected until the head is
                // complete.
                received += socket->readAll();
                const qsizetype end = received.indexOf("\r\n\r\n");
                // Four bytes for the blank line that ends the head and two for the body. Answering
                // sooner could let the client finish before its body had been read, and the check
                // of received below would then fail.
                if (end < 0 || received.size() < end + 4 + 2) // the body is "{}"
                    return;
                socket->write(answer);
                // Closes only after the bytes already written have gone out, so the client gets
                // the full answer before the end of the connection.
                if (thenClose)
                    socket->disconnectFromHost();
            });
        });
        HttpClient http;
        // Keeps the row with the silent server short: the wait ends after 300 ms.
        http.timeoutCap = std::chrono::milliseconds(300);
        HttpRequest request;
        request.method = "POST";
        request.url =
            QUrl(QStringLiteral("http://127.0.0.1:%1/api/playlists").arg(tcp.serverPort()));
        request.json = Json(JsonObject{});
        // Stays -1 when nothing is thrown, the value the data rows use for success.
        int failed = -1;
        std::optional<HttpResponse> response;
        try {
            response = await(http.send(request));
        } catch (const HttpError& e) {
            failed = int(e.kind());
            if (e.kind() == HttpError::Kind::Status)
                QCOMPARE((*e.body())[u"error"].toString(), QStringLiteral("Неверное смещение"));
        }
        QCOMPARE(failed, failure);
        QVERIFY(received.startsWith("POST /api/playlists HTTP/1.1\r\n"));
        // The request must end right after the two-byte body, so nothing may follow it on the
        // connection.
        QVERIFY(received.endsWith("\r\n\r\n{}"));
        if (response)
            QCOMPARE(response->json->operator[](u"id").toString(), QStringLiteral("p1"));
    }

    // A request that carries credentials or changes something is never
    // sent to a host whose certificate no one vouches for.
    void aPostToAnUntrustedHostSendsNothing() {
        LocalHttpServer untrusted;
        QVERIFY(untrusted.listen(true));
        HttpClient http;
        // A sign-in carries the password in its body, so this is a request that must not leave
        // before the certificate has been accepted.
        HttpRequest request = routes::signIn(untrusted.url("").toString(), "anna", "secret words");
        std::optional<HttpError::Kind> failed;
        try {
            await(http.send(request));
        } catch (const HttpError& e) {
            failed = e.kind();
        }
        QCOMPARE(failed, HttpError::Kind::NoResponse);
        // One connection shows that the host was reached and that the client did not try again;
        // the empty request list shows that it gave up before sending anything.
        QCOMPARE(untrusted.connectionCount(), 1);
        QVERIFY(untrusted.requests().isEmpty());
    }

    void theTokenGoesOnlyToTheServer() {
        startSignedIn();
        HttpRequest elsewhere;
        elsewhere.url = QUrl("http://localhost:9/api/stats"); // same host, other origin
        // authorized() only prepares the request and nothing is sent here, so no server needs to
        // listen on that port.
        QVERIFY(c->authorized(elsewhere).headers.isEmpty());
        HttpRequest home;
        home.url = QUrl(m_server->baseUrl() + "/api/stats");
        QCOMPARE(c->authorized(home).headers.size(), 1);
    }

    // A 401 to any request of a refresh, or to an action the sync sends,
    // means the server has ended the session: the controller knows it, the
    // window's refresh says so (refreshes themselves stay silent), and the
    // next accepted request forgets it. Other failures are only offline.
    void anEndedSessionIsKnownUntilTheServerTakesTheTokenAgain_data() {
        QTest::addColumn<QByteArray>("route");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ended");
        for (const char* route : {"A3", "T1", "P2", "S3", "T4"})
            QTest::addRow("%s answers 401", route) << QByteArray(route) << 401 << true;
        QTest::newRow("T1 answers 500") << QByteArray("T1") << 500 << false;
        QTest::newRow("T4 answers 503") << QByteArray("T4") << 503 << false;
    }
    void anEndedSessionIsKnownUntilTheServerTakesTheTokenAgain() {
        QFETCH(QByteArray, route);
        QFETCH(int, status);
        QFETCH(bool, ended);
        startSignedIn();
        QVERIFY(!c->sessionExpired);
        // Gives every refresh an action to send, since without one the T4 rows would never reach
        // their route. The other rows use it at the end, to see the queue emptied.
        const routes::QueuedAction like = routes::likeTrack(c->tracks[2].id(), true);
        await(c->store->enqueue(like.id, like.method, like.route, like.payload));
        // Set after the signed-in start has succeeded. The three refreshes that follow run against
        // it, until clearFaults().
        m_server->fail(route, {status, R"({"error":"no"})"});

        await(c->refresh());
        QVERIFY(!c->online);
        QCOMPARE(c->sessionExpired, ended);
        QCOMPARE(c->message, QString());

        // The window's own refresh when it comes to the front says nothing:
        // the person would be told again at every return to the window.
        c->startBackgroundRefresh();
        QTRY_VERIFY(!c->refreshing);
        QCOMPARE(c->message, QString());

        // Unlike the background refresh, this one reports an ended session. A plain server failure
        // stays silent here as well.
        c->startRefresh();
        QTRY_VERIFY(!c->refreshing);
        QCOMPARE(c->message, ended ? AppController::sessionEndedText() : QString());

        m_server->clearFaults();
        await(c->refresh());
        QVERIFY(c->online);
        QVERIFY(!c->sessionExpired);
        // The like queued before the failures has now gone out: an ended session must not drop
        // pending changes.
        QVERIFY(pending().isEmpty());
    }

    // A library answer as long as the route allows may leave tracks on the
    // server: the listener is told once, not at every refresh, and the
    // settings keep saying it.
    void aFullLibraryAnswerIsToldOnce_data() {
        QTest::addColumn<int>("serverTracks");
        QTest::addColumn<bool>("full");
        QTest::newRow("one less") << routes::trackLimit - 1 << false;
        // An answer of exactly the limit looks the same whether or not the server has more, so it
        // counts as full. One track less proves that the library is complete.
        QTest::newRow("exactly the limit") << routes::trackLimit << true;
        QTest::newRow("more than the limit") << routes::trackLimit + 1 << true;
    }
    void aFullLibraryAnswerIsToldOnce() {
        QFETCH(int, serverTracks);
        QFETCH(bool, full);
        // Replaces the library made in init(), and must come before the start, whose first refresh
        // already has to meet the limit.
        m_server->generateLibrary(serverTracks, 2, 3);
        startSignedIn();
        QVERIFY(c->online);
        QCOMPARE(c->tracks.size(), std::min(serverTracks, routes::trackLimit));
        const QString told = QStringLiteral("Показаны первые ") +
                             QString::number(routes::trackLimit) +
                             QStringLiteral(" треков библиотеки: на сервере их может быть больше.");
        QCOMPARE(c->libraryLimitText(), full ? told : QString());
        QCOMPARE(c->message, full ? told : QString());

        // Clears the message as if the listener had dismissed it. The refresh that follows gets a
        // full answer again and must not bring it back, while libraryLimitText() goes on saying
        // it.
        c->notice(QString());
        await(c->refresh());
        QVERIFY(c->online);
        QCOMPARE(c->message, QString());
        QCOMPARE(c->libraryLimitText(), full ? told : QString());
    }
};

// Runs without a GUI application, so no display is needed, but still with the event loop that the
// sockets and the QTRY checks depend on.
QTEST_GUILESS_MAIN(TestSync)
#include "tst_sync.moc"
