/*
 * Checks the statistics and suggestions that the controller works out itself from its tracks,
 * listening events and embeddings. Tests fill the controller's fields directly, run a calculation
 * and compare the outcome as JSON text or as a list of ids with reasons. Both calculations come in
 * two forms, one done on the spot and one made aside and awaited, and the two must agree. The
 * ranking is also held against referenceSuggestions(), a plain version of the same rules. One
 * controller serves the whole run, so init() has to empty its inputs before each test.
 */
#include "models/helpers.h"
#include "support/await.h"
#include "support/controllerharness.h"
#include "support/referencesuggestions.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>

namespace {

// These must equal the controller's reason texts letter for letter, since describe() puts them
// into the strings compared.
const QString kSimilar = QStringLiteral("Похожее звучание • офлайн");
const QString kNew = QStringLiteral("Новое для тебя из библиотеки");
const QString kFavourite = QStringLiteral("Исполнитель из избранного");

// The title repeats the id and the remaining fields keep their defaults, so rows differ just in
// what the calculations are being tested on.
Track track(const QString& id, const QString& artist, bool liked = false) {
    Track::Fields f;
    f.id = id;
    f.title = id;
    f.artist = artist;
    f.liked = liked;
    return Track(std::move(f));
}

// The time is passed on as text and not checked here, which lets tests store offsets and damaged
// dates.
Json listenEvent(const QString& id, const QString& trackId, double seconds,
                 const QString& playedAt) {
    return Json(JsonObject{{"id", id},
                           {"track_id", trackId},
                           {"listened_seconds", seconds},
                           {"skipped", false},
                           {"played_at", playedAt}});
}

// The model name travels with the values because vectors of different models are not compared with
// each other.
Json embedding(const QString& model, const std::vector<double>& values) {
    JsonArray array;
    for (double v : values)
        array.emplace_back(v);
    return Json(JsonObject{{"model", model}, {"values", std::move(array)}});
}

// Joining id and reason in order lets one comparison cover the ranking and the explanation of each
// place in it.
QStringList describe(const QList<Suggestion>& list) {
    QStringList out;
    for (const Suggestion& s : list)
        out << s.track().id() + " " + s.reason();
    return out;
}

} // namespace

// The harness lives as long as the test object, and the controller is started once. A test that
// leaves something behind in a field init() does not reset, such as stats, hands it on to the next
// one.
class TestInsights : public QObject {
    Q_OBJECT

    ControllerHarness m_harness;
    AppController* c = nullptr;

private Q_SLOTS:
    void initTestCase() { c = &m_harness.start(); }

    // Resets the inputs, not the results: stats and suggestions keep their last values. The test
    // with random libraries also calls this by hand at the start of each round.
    void init() {
        c->tracks.clear();
        c->events = JsonObject();
        c->embeddings = JsonObject();
        c->hidden.clear();
        c->discovery = 0.45;
    }

    // Each row: a library and events, and the statistics they give.
    void localStats_data() {
        QTest::addColumn<QList<Track>>("library");
        QTest::addColumn<QList<Json>>("eventList");
        // Compared byte by byte, so the order of the keys and the form of the numbers count too:
        // seconds are written as 70.0, plays as 2.
        QTest::addColumn<QByteArray>("expected");

        // Only "a" is liked, which is why the rows built on this library expect one like whatever
        // the events are.
        const QList<Track> abc = {track("a", "Alpha", true), track("b", "Beta"),
                                  track("c", "Gamma")};
        // An empty history still gives every key, with zeros and empty lists.
        QTest::newRow("no events")
            << abc << QList<Json>{}
            << QByteArray(
                   R"({"listened_seconds":0.0,"plays":0,"unique_tracks":0,"likes":1,"daily":[],"top_artists":[]})");
        // The 4.9 seconds go into the total, the day and the artist, but the track counts neither
        // as a play nor as a unique track.
        QTest::newRow("under five seconds counts time, not plays")
            << abc << QList<Json>{listenEvent("e1", "a", 4.9, "2026-12-01T10:00:00.000Z")}
            << QByteArray(R"({"listened_seconds":4.9,"plays":0,"unique_tracks":0,"likes":1,)"
                          R"("daily":[{"date":"2026-12-01","seconds":4.9}],)"
                          R"("top_artists":[{"artist":"Alpha","seconds":4.9}]})");
        // 30 + 40 gives 70 seconds in 2 plays of 1 track. The second event, a second before
        // midnight, still belongs to its own day.
        QTest::newRow("two plays of one track")
            << abc
            << QList<Json>{listenEvent("e1", "b", 30, "2026-12-01T10:00:00.000Z"),
                           listenEvent("e2", "b", 40, "2026-12-02T23:59:59.000Z")}
            << QByteArray(
                   R"({"listened_seconds":70.0,"plays":2,"unique_tracks":1,"likes":1,)"
                   R"("daily":[{"date":"2026-12-01","seconds":30.0},{"date":"2026-12-02","seconds":40.0}],)"
                   R"("top_artists":[{"artist":"Beta","seconds":70.0}]})");
        // The event's track is not in the library, so its artist is unknown: the time and the play
        // count, and the list of artists stays empty.
        QTest::newRow("a removed track still counts, for no artist")
            << abc << QList<Json>{listenEvent("e1", "gone", 60, "2026-12-03T01:00:00.000Z")}
            << QByteArray(R"({"listened_seconds":60.0,"plays":1,"unique_tracks":1,"likes":1,)"
                          R"("daily":[{"date":"2026-12-03","seconds":60.0}],"top_artists":[]})");
        // Alpha gets 10 + 20 + 50 = 80 from two tracks. The missing track's 30 + 40 go into the
        // total of 150 alone, and the unique tracks are a, d and the missing one.
        QTest::newRow("an artist's tracks add up; each track heard counts once")
            << QList<Track>{track("a", "Alpha"), track("d", "Alpha")}
            << QList<Json>{listenEvent("e1", "a", 10, "2026-12-03T01:00:00.000Z"),
                           listenEvent("e2", "gone", 30, "2026-12-03T02:00:00.000Z"),
                           listenEvent("e3", "d", 20, "2026-12-03T03:00:00.000Z"),
                           listenEvent("e4", "gone", 40, "2026-12-03T04:00:00.000Z"),
                           listenEvent("e5", "a", 50, "2026-12-03T05:00:00.000Z")}
            << QByteArray(R"({"listened_seconds":150.0,"plays":5,"unique_tracks":3,"likes":0,)"
                          R"("daily":[{"date":"2026-12-03","seconds":150.0}],)"
                          R"("top_artists":[{"artist":"Alpha","seconds":80.0}]})");
        // Events stored in another form than a checkpoint's (an integer,
        // a time with an offset) count as their text says, among the others.
        QTest::newRow("events of other forms among well-formed ones")
            << abc
            << QList<Json>{listenEvent("e1", "a", 10, "2026-12-03T01:00:00.000Z"),
                           Json(JsonObject{{"id", "e2"},
                                           {"track_id", "a"},
                                           {"listened_seconds", 20},
                                           {"skipped", false},
                                           {"played_at", "2026-12-03T02:00:00.000Z"}}),
                           listenEvent("e3", "b", 30, "2026-12-03T03:00:00.000Z"),
                           listenEvent("e4", "b", 40, "2026-12-04T23:30:00+02:00"),
                           listenEvent("e5", "c", 50, "2026-12-04T22:00:00.000Z"),
                           listenEvent("e6", "c", 60, "1969-12-31T23:59:59.999Z")}
            << QByteArray(
                   R"({"listened_seconds":210.0,"plays":6,"unique_tracks":3,"likes":1,)"
                   R"("daily":[{"date":"2026-12-03","seconds":60.0},)"
                   R"({"date":"2026-12-04","seconds":90.0},)"
                   R"({"date":"1969-12-31","seconds":60.0}],)"
                   R"("top_artists":[{"artist":"Gamma","seconds":110.0},)"
                   R"({"artist":"Beta","seconds":70.0},{"artist":"Alpha","seconds":30.0}]})");
        // Days in the order first met, not sorted; artists by seconds with
        // ties in the order first met; only five.
        QList<Track> seven;
        // Kept apart from the library list so that both can be filled in one loop, event i
        // belonging to track i.
        QList<Json> sevenEvents;
        // Two values of 70 make the tie. The two smallest, 10 and 20, belong to Artist 0 and
        // Artist 5, who fall outside the five shown.
        const int seconds[] = {10, 70, 30, 70, 50, 20, 60};
        // The day is 7 minus i modulo 3, so the events run 07, 06, 05, 07, 06, 05, 07. That gives
        // 10 + 70 + 60 = 140, then 70 + 50 = 120, then 30 + 20 = 50, with the latest day first
        // because it was met first.
        for (int i = 0; i < 7; ++i) {
            seven << track(QString::number(i), QStringLiteral("Artist %1").arg(i));
            sevenEvents << listenEvent(QStringLiteral("e%1").arg(i), QString::number(i), seconds[i],
                                       QStringLiteral("2026-12-0%1T12:00:00.000Z").arg(7 - i % 3));
        }
        QTest::newRow("seven artists")
            << seven << sevenEvents
            << QByteArray(
                   R"({"listened_seconds":310.0,"plays":7,"unique_tracks":7,"likes":0,)"
                   R"("daily":[{"date":"2026-12-07","seconds":140.0},{"date":"2026-12-06","seconds":120.0},)"
                   R"({"date":"2026-12-05","seconds":50.0}],)"
                   R"("top_artists":[{"artist":"Artist 1","seconds":70.0},{"artist":"Artist 3","seconds":70.0},)"
                   R"({"artist":"Artist 6","seconds":60.0},{"artist":"Artist 4","seconds":50.0},)"
                   R"({"artist":"Artist 2","seconds":30.0}]})");
    }
    // Runs each row through both forms of the calculation, so a rule changed in one and not in the
    // other fails here.
    void localStats() {
        QFETCH(QList<Track>, library);
        QFETCH(QList<Json>, eventList);
        QFETCH(QByteArray, expected);
        c->tracks = library;
        // with() returns a new history, so the result has to be assigned back. The events go in by
        // id in the row's order, on which the order of days and tied artists depends.
        for (const Json& e : eventList)
            c->events = c->events.with(e[u"id"].toString(), e);
        c->_localStats();
        QCOMPARE(Json(c->stats).dump(), expected);
        // The result is also written to the store, which may finish after the call returns; hence
        // the repeated reading.
        QTRY_COMPARE(await(c->store->read("stats"))->dump(), expected);
        // Made aside, from a snapshot of the history, they are the same.
        c->stats = JsonObject();
        // The statistics were emptied just before, so the result of the first calculation can't
        // pass for this one.
        await(c->_localStatsAside(c->events));
        QCOMPARE(Json(c->stats).dump(), expected);
    }

    // Statistics made on the spot, or started later, win over older ones
    // still being made aside.
    void theNewestStatisticsWin() {
        c->tracks = {track("a", "Alpha")};
        c->events = c->events.with("e1", listenEvent("e1", "a", 30, "2026-12-01T10:00:00.000Z"));
        // This task takes a history with 30 seconds in it. The second event and the calculation on
        // the spot then make 70, and finishing the older task must not bring 30 back.
        QCoro::Task<> older = c->_localStatsAside(c->events);
        c->events = c->events.with("e2", listenEvent("e2", "a", 40, "2026-12-01T11:00:00.000Z"));
        c->_localStats();
        await(std::move(older));
        QCOMPARE(c->stats[u"listened_seconds"].toDouble(), 70.0);

        // The empty history would give 0 seconds. It is started first and awaited last, so neither
        // the order of starting nor that of awaiting may let it replace the newer 70.
        QCoro::Task<> first = c->_localStatsAside(ListeningHistory());
        QCoro::Task<> second = c->_localStatsAside(c->events);
        await(std::move(second));
        await(std::move(first));
        QCOMPARE(c->stats[u"listened_seconds"].toDouble(), 70.0);
    }

    void localStatsRefusesDamagedEvents() {
        c->tracks = {track("a", "Alpha")};
        // A value that the one event could not produce, so finding 9 afterwards shows that the
        // failed calculation changed nothing.
        c->stats = JsonObject{{"plays", Json(9)}};
        // "2026-12" has no day, so the event can't be put under a date.
        c->events = c->events.with("e1", listenEvent("e1", "a", 30, "2026-12"));
        QVERIFY_THROWS_EXCEPTION(RecordError, c->_localStats());
        QCOMPARE(c->stats[u"plays"].toInt64(), 9);
        // The exception comes out of the awaited task as well, and the old statistics stay there
        // too.
        QVERIFY_THROWS_EXCEPTION(RecordError, await(c->_localStatsAside(c->events)));
        QCOMPARE(c->stats[u"plays"].toInt64(), 9);
    }

    // Each row: which of five tracks are liked, played, hidden, embedded, and
    // the suggestions in order with their reasons.
    void localSuggestions_data() {
        QTest::addColumn<double>("discovery");
        QTest::addColumn<QStringList>("liked");
        QTest::addColumn<QStringList>("played");
        QTest::addColumn<QStringList>("hiddenIds");
        QTest::addColumn<bool>("withEmbeddings");
        QTest::addColumn<QStringList>("expected");
        // Ids chosen for their colour seeds: t1 < t2 < … (jitter order).
        QTest::newRow("nothing liked or played: all fresh, by jitter")
            << 0.45 << QStringList() << QStringList() << QStringList() << false
            << QStringList{"t5 " + kNew, "t4 " + kNew, "t3 " + kNew, "t2 " + kNew, "t1 " + kNew};
        // Hiding t2 removes it from the list but not its influence: it is liked, so t1 by the same
        // artist is still offered as a favourite's work.
        QTest::newRow("hidden, even liked, never shows")
            << 0.45 << QStringList{"t2"} << QStringList() << QStringList{"t2", "t4"} << false
            << QStringList{"t1 " + kFavourite, "t5 " + kNew, "t3 " + kNew};
        // t1 and t2 share an artist ("Same"); liking t1 favours t2 at low discovery.
        QTest::newRow("liked artist at discovery 0")
            << 0.0 << QStringList{"t1"} << QStringList() << QStringList() << false
            << QStringList{"t2 " + kFavourite, "t1 " + kFavourite, "t5 " + kNew, "t4 " + kNew,
                           "t3 " + kNew};
        // At full discovery the two tracks heard drop to the end. Within each group the jitter
        // order t5 to t1 is kept, which gives t3, t2, t1 and then t5, t4.
        QTest::newRow("played tracks lose freshness at discovery 1")
            << 1.0 << QStringList() << QStringList{"t5", "t4"} << QStringList() << false
            << QStringList{"t3 " + kNew, "t2 " + kNew, "t1 " + kNew, "t5 " + kNew, "t4 " + kNew};
        // Embeddings: t3 close to liked t1, t4 of another model, t5 opposite.
        QTest::newRow("similar sound")
            << 0.45 << QStringList{"t1"} << QStringList() << QStringList() << true
            << QStringList{"t3 " + kSimilar, "t1 " + kSimilar, "t2 " + kFavourite, "t5 " + kNew,
                           "t4 " + kNew};
    }
    void localSuggestions() {
        QFETCH(double, discovery);
        QFETCH(QStringList, liked);
        QFETCH(QStringList, played);
        QFETCH(QStringList, hiddenIds);
        QFETCH(bool, withEmbeddings);
        QFETCH(QStringList, expected);
        c->discovery = discovery;
        // t1 and t2 share an artist, the others have one each, so a like for t1 can favour just t2
        // besides itself.
        const QStringList artists = {"Same", "Same", "C", "D", "E"};
        for (int i = 0; i < 5; ++i) {
            const QString id = QStringLiteral("t%1").arg(i + 1);
            c->tracks << track(id, artists[i], liked.contains(id));
        }
        // Three seconds are too short to count as a play in the statistics, yet the ranking
        // already treats such a track as heard.
        for (const QString& id : played)
            c->events = c->events.with("e-" + id,
                                       listenEvent("e-" + id, id, 3, "2026-12-01T00:00:00.000Z"));
        for (const QString& id : hiddenIds)
            c->hidden.insert(id);
        // t3 points almost the same way as t1 (their cosine is about 0.994) and t5 the opposite
        // way. t4 has the very values of t1 under another model name, so a ranking that ignored
        // the model would call it similar. t2 has no embedding and falls back on its artist.
        if (withEmbeddings) {
            c->embeddings.insert("t1", embedding("clap", {1, 0, 0}));
            c->embeddings.insert("t3", embedding("clap", {0.9, 0.1, 0}));
            c->embeddings.insert("t4", embedding("other", {1, 0, 0}));
            c->embeddings.insert("t5", embedding("clap", {-1, 0, 0}));
        }
        c->_localSuggestions();
        QCOMPARE(describe(c->suggestions), expected);
        // The row's expected list and the plain ranking check each other as well as the
        // controller.
        QCOMPARE(describe(referenceSuggestions(*c)), expected);
    }

    // Thirty candidates are cut to 24. An empty library must then empty the list and not leave the
    // earlier suggestions standing.
    void atMostTwentyFour() {
        for (int i = 0; i < 30; ++i)
            c->tracks << track(QStringLiteral("id%1").arg(i), "A");
        c->_localSuggestions();
        QCOMPARE(c->suggestions.size(), 24);
        c->tracks.clear();
        c->_localSuggestions();
        QVERIFY(c->suggestions.isEmpty());
    }

    void damagedEmbeddingsFailAndKeepTheOldResult() {
        c->tracks = {track("a", "A", true), track("b", "B")};
        c->_localSuggestions();
        QCOMPARE(c->suggestions.size(), 2);
        // The value is text where a number is needed. The failure has to come before the old list
        // is touched, so the two suggestions made above remain.
        c->embeddings.insert("b",
                             Json(JsonObject{{"model", "m"}, {"values", JsonArray{Json("x")}}}));
        QVERIFY_THROWS_EXCEPTION(RecordError, c->_localSuggestions());
        QCOMPARE(c->suggestions.size(), 2);
    }

    // The ranking made aside is not repeated over unchanged inputs; any
    // change, made in place or by replacing a field, gives a fresh one.
    void theRankingAsideFollowsEveryChange() {
        c->tracks = {track("a", "A", true), track("b", "B"), track("c", "A"), track("d", "D")};
        c->embeddings.insert("a", embedding("m", {1, 0}));
        c->embeddings.insert("b", embedding("m", {0.2, 1}));
        c->embeddings.insert("c", embedding("m", {0.9, 0.1}));
        // The version made aside runs first and its result is copied, because the calculation on
        // the spot overwrites the same field. Comparing with a fresh ranking shows whether a stale
        // one was reused.
        const auto checkAside = [this](const char* step) {
            await(c->_localSuggestionsAside());
            const QStringList aside = describe(c->suggestions);
            c->_localSuggestions();
            QVERIFY2(aside == describe(c->suggestions), step);
        };
        checkAside("first");
        // Nothing changed since the last step, so this is the case where the earlier ranking may
        // be used again.
        checkAside("unchanged");
        c->events = c->events.with("e1", listenEvent("e1", "d", 30, "2026-12-01T00:00:00.000Z"));
        checkAside("an event");
        c->embeddings.insert("d", embedding("m", {1, 0.05}));
        checkAside("an embedding");
        // The key exists already, so the number of embeddings stays the same and just the content
        // differs.
        c->embeddings.insert("b", embedding("m", {0.95, 0}));
        checkAside("an embedding replaced");
        c->hidden.insert("c");
        checkAside("a hidden track");
        c->discovery = 0.9;
        checkAside("the balance");
        // Changes one element inside the list, whose length stays at four. Noticing a new list or
        // a new size would not be enough.
        c->tracks[1] = track("b", "A", true);
        checkAside("a like in place");
        // One event is replaced by one other, so the count stays at 1 while the track heard
        // changes from d to c.
        c->events = JsonObject{{"e2", listenEvent("e2", "c", 30, "2026-12-02T00:00:00.000Z")}};
        checkAside("another history of the same size");
        c->tracks.removeLast();
        checkAside("a track removed");
        c->events = JsonObject();
        checkAside("the history cleared");
    }

    // Random libraries with embeddings of two models, NaN vectors, zero
    // vectors, near-duplicates and vectors of another length: the fast
    // ranking equals the plain one.
    void matchesThePlainRankingOnRandomLibraries() {
        // A fixed seed gives the same libraries on every run, so a failure can be repeated.
        QRandomGenerator random(20261215);
        for (int round = 0; round < 20; ++round) {
            // Qt calls init() before a test function, not between the rounds inside one.
            init();
            c->discovery = random.generateDouble();
            // Gives 40 to 119 tracks, more than the 24 places, and vectors of 8 to 31 values.
            const int count = 40 + int(random.bounded(80));
            const int dims = 8 + int(random.bounded(24));
            // One direction per round, shared by the near-duplicates below.
            std::vector<double> base(static_cast<std::size_t>(dims));
            for (double& x : base)
                x = random.generateDouble() * 2 - 1;
            for (int i = 0; i < count; ++i) {
                const QString id = QStringLiteral("r%1-%2").arg(round).arg(i);
                c->tracks << track(id, QStringLiteral("Artist %1").arg(random.bounded(10)),
                                   random.bounded(4) == 0);
                if (random.bounded(5) == 0)
                    c->hidden.insert(id);
                if (random.bounded(3) == 0)
                    c->events = c->events.with(
                        "e" + id, listenEvent("e" + id, id, 10, "2026-12-01T00:00:00.000Z"));
                // Of ten kinds, 0 is a near-duplicate, 1 has a NaN, 2 is all zeros, 3 belongs to
                // another model, 4 is three values longer and 5 is an ordinary vector. Kinds 6 to
                // 9 leave the track without an embedding.
                const int kind = int(random.bounded(10));
                if (kind < 6) {
                    std::vector<double> v(static_cast<std::size_t>(kind == 4 ? dims + 3 : dims));
                    // A near-duplicate is the base scaled by a hair: track 100 gets a factor of 1
                    // + 1e-11. The direction is the same but for rounding, so scores nearly tie
                    // and a difference in arithmetic between the two rankings can show up in the
                    // order.
                    for (std::size_t k = 0; k < v.size(); ++k)
                        v[k] = kind == 0 ? base[k] * (1 + 1e-13 * double(i)) // near-duplicates
                                         : random.generateDouble() * 2 - 1;
                    if (kind == 1)
                        v[0] = std::nan("");
                    // A zero vector has no direction, so dividing by its length would not give a
                    // usable similarity.
                    if (kind == 2)
                        std::fill(v.begin(), v.end(), 0.0);
                    c->embeddings.insert(id, embedding(kind == 3 ? "other" : "clap", v));
                }
            }
            c->_localSuggestions();
            QCOMPARE(describe(c->suggestions), describe(referenceSuggestions(*c)));
        }
    }
};

QTEST_GUILESS_MAIN(TestInsights)
#include "tst_insights.moc"
