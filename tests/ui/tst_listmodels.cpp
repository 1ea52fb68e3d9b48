/*
 * Checks the controller's list models from the outside: tests write straight into the controller's
 * lists, call notify() or search(), then read the rows back through the model interface and count
 * the signals sent on the way. One controller serves the whole run; init() puts the library,
 * search, queue, suggestions and external results back before each test, so tests differ only in
 * what they change. Signal spies are built after the set-up has been notified, so that they count
 * the change under test alone. Two tests instead drive a model of their own, one over the
 * suggestions and one on its own tracks.
 */
#include "controller/listmodels.h"
#include "firstrows.h"
#include "support/await.h"
#include "support/controllerharness.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

namespace {

// Builds a track whose artist carries the id, so a search for digits can match through "Artist
// r-11" even when the title has none. The downloaded state is not set here, and
// rowsFollowTheirLists() counts on such tracks staying out of the downloaded list.
Track made(const QString& id, const QString& title, bool liked = false) {
    Track::Fields f;
    f.id = id;
    f.title = title;
    f.artist = QStringLiteral("Artist ") + id;
    f.album = QStringLiteral("Album");
    f.format = QStringLiteral("FLAC");
    f.durationSeconds = 200;
    f.liked = liked;
    return Track(std::move(f));
}

// Reads through index() and data(), as a view would, so the result shows what the model exposes
// and not what the controller's list holds. An empty model gives an empty list.
QStringList ids(const QAbstractItemModel& model, int role) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row, 0).data(role).toString();
    return out;
}

// Every signal by which a model tells its views that rows changed.
struct Moves {
    // Each spy records from here on, so build this after the set-up's last notify() or search();
    // otherwise the set-up's own signals end up in the counts.
    explicit Moves(QAbstractItemModel* model)
        : resets(model, &QAbstractItemModel::modelReset)
        , data(model, &QAbstractItemModel::dataChanged)
        , inserted(model, &QAbstractItemModel::rowsInserted)
        , removed(model, &QAbstractItemModel::rowsRemoved)
        , layout(model, &QAbstractItemModel::layoutChanged) {}

    // Spreads each dataChanged range into single rows, so a signal for rows 1 to 3 gives 1, 2, 3.
    // Nothing is merged or sorted: a row reported twice appears twice and makes a comparison fail.
    [[nodiscard]] QList<int> changedRows() const {
        QList<int> rows;
        for (const auto& args : data) {
            const auto from = args.at(0).value<QModelIndex>().row();
            const auto to = args.at(1).value<QModelIndex>().row();
            for (int r = from; r <= to; ++r)
                rows << r;
        }
        return rows;
    }

    // Each signal's first and last row, one after the other.
    static QList<int> ranges(const QSignalSpy& spy) {
        // Argument 0 is the parent index, which is skipped. One insertion of rows 50 to 99 gives
        // {50, 99}, while two runs would give four numbers, so comparing with a single pair also
        // proves that there was one signal.
        QList<int> out;
        for (const auto& args : spy)
            out << args.at(1).toInt() << args.at(2).toInt();
        return out;
    }

    QSignalSpy resets;
    QSignalSpy data;
    QSignalSpy inserted;
    QSignalSpy removed;
    QSignalSpy layout;
};

enum class Change {
    PositionReport,
    SameListRebuilt,
    OneTrackLiked,
    SearchNarrows,
    TrackAdded,
    TrackRenamed,
    Reversed,
};

} // namespace

// Lets a Change be held in a test data column. The macro specialises a Qt template, so it has to
// stand at global scope, outside the namespace above.
Q_DECLARE_METATYPE(Change)

// The list models over a real controller: they pass Qt's model checks and
// move only when their own list changed.
class TestListModels : public QObject {
    Q_OBJECT

    ControllerHarness m_harness;
    // Set once in initTestCase() and owned by the harness, so nothing here deletes it.
    AppController* c = nullptr;
    // The starting library: the controller's six demo tracks in rows 0 to 5, then t-0 to t-5 in
    // rows 6 to 11. Row numbers expected below rest on this layout; m_library[8], for example, is
    // t-2.
    QList<Track> m_library;

private Q_SLOTS:
    void initTestCase() {
        // The controller is shared by all tests, so whatever a test leaves behind and init() does
        // not restore is still there for the next one.
        c = &m_harness.start();
        c->ticker.stop();
        m_library = c->tracks;
        // The even numbers are liked: t-0, t-2 and t-4.
        for (int i = 0; i < 6; ++i)
            m_library << made(QStringLiteral("t-%1").arg(i), QStringLiteral("Song %1").arg(i),
                              i % 2 == 0);
    }

    // Qt Test calls this before each test function and again before each data row. The mixes are
    // not put back, which is why the later tests that look at mixes assign their own list first.
    void init() {
        c->tracks = m_library;
        c->search(QString());
        c->queue.clear();
        c->suggestions.clear();
        c->externalResults.clear();
        c->mixTracks()->setMixId(QString());
        // The fields above are written directly, so the models hear of them through this call; it
        // comes last to cover them all.
        c->notify();
    }

    void everyModelPassesTheModelTester() {
        std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
        // The element type is spelled out because the getters return pointers to different model
        // classes, from which no common type could be deduced.
        for (QAbstractItemModel* model : std::initializer_list<QAbstractItemModel*>{
                 c->visibleTracks(), c->likedTracks(), c->downloadedTracks(), c->mixTracks(),
                 c->queueTracks(), c->mixList(), c->suggestionList(), c->externalList()})
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::QtTest));

        // Narrows, narrows again within the last result, then widens back to the full library, so
        // rows both go and come under the testers.
        c->search(QStringLiteral("song"));
        c->search(QStringLiteral("song 2"));
        c->search(QString());
        c->tracks[7] = c->tracks[7].copy(false, true);
        c->tracks.removeAt(2);
        c->tracks.append(made(QStringLiteral("t-new"), QStringLiteral("New")));
        c->notify();
        c->mixTracks()->setMixId(QStringLiteral("demo-night"));
        // The identifier "gone" belongs to no track, so the mix opened below has to cope with an
        // entry it cannot resolve.
        c->mixes.append(Mix(QStringLiteral("m"), QStringLiteral("Mix"),
                            {QStringLiteral("t-1"), QStringLiteral("gone")}));
        c->mixes[0] = Mix(c->mixes[0].id(), QStringLiteral("Renamed"), c->mixes[0].trackIds());
        c->notify();
        c->mixTracks()->setMixId(QStringLiteral("m"));
        c->queue = c->tracks.mid(0, 4);
        c->suggestions = {Suggestion(c->tracks[1], QStringLiteral("Похоже на то, что ты любишь"))};
        c->externalResults = {ExternalTrack(QStringLiteral("1"), QStringLiteral("soundcloud"),
                                            QStringLiteral("Hit"), QStringLiteral("Someone"),
                                            QStringLiteral("https://example.org/1"), 180)};
        c->notify();
        c->queue.clear();
        c->suggestions.clear();
        c->externalResults.clear();
        c->mixes.clear();
        c->notify();

        // The model still has the id "m" set while the mix itself has been cleared away: an id
        // without a mix shows no rows and reports itself as not found.
        QCOMPARE(c->mixTracks()->rowCount(), 0);
        QVERIFY(!c->mixTracks()->found());
    }

    // The home page's tiles: the first rows of the suggestions, whatever the
    // list does below or above the limit and whatever the limit becomes.
    void firstRowsFollowTheirList() {
        FirstRows first;
        first.setSource(c->suggestionList());
        const QAbstractItemModelTester tester(
            &first, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const int id = int(TrackListModel::Role::Id);
        // A fixed seed repeats the same numbers on each run, so a failing step can be reproduced.
        QRandomGenerator random(7);
        for (int step = 0; step < 300; ++step) {
            switch (random.bounded(5)) {
            case 0: // rows come, anywhere
                // The upper bound is exclusive, so one to three rows come. An insert position may
                // equal the size, which appends; hence the + 1.
                for (int n = random.bounded(1, 4); n > 0; --n)
                    c->suggestions.insert(random.bounded(qsizetype(c->suggestions.size() + 1)),
                                          Suggestion(c->tracks[random.bounded(c->tracks.size())],
                                                     QStringLiteral("r%1").arg(step)));
                break;
            case 1: // rows go, anywhere
                // An empty list has no row to pick, so this step then changes nothing. The qMin
                // keeps the run inside the list: with 5 rows and at = 4, at most 1 row goes.
                if (!c->suggestions.isEmpty()) {
                    const qsizetype at = random.bounded(c->suggestions.size());
                    c->suggestions.remove(
                        at, qMin(qsizetype(1 + random.bounded(3)), c->suggestions.size() - at));
                }
                break;
            case 2: // another order
                std::shuffle(c->suggestions.begin(), c->suggestions.end(), random);
                break;
            case 3: // another list altogether, or none
                c->suggestions.clear();
                for (int n = random.bounded(0, 12); n > 0; --n)
                    c->suggestions.append(Suggestion(c->tracks[random.bounded(c->tracks.size())],
                                                     QStringLiteral("new")));
                break;
            case 4:
                // The limit runs from 0 to 5, so showing no rows at all is covered as well.
                first.setLimit(random.bounded(0, 6));
                break;
            }
            c->notify();
            const QStringList all = ids(*c->suggestionList(), id);
            // mid() stops at the end of the list, so this also holds when there are fewer
            // suggestions than the limit.
            QCOMPARE(ids(first, id), all.mid(0, first.limit()));
        }
    }

    void rowsFollowTheirLists() {
        c->mixes = {Mix(QStringLiteral("m"), QStringLiteral("Mix"),
                        {QStringLiteral("t-3"), QStringLiteral("gone"), QStringLiteral("demo-1"),
                         QStringLiteral("t-3")})};
        // Picks t-2 and demo-0, in an order the library does not have. demo-0 does not match the
        // search below and yet stays in the queue's rows, as the queue is not filtered by the
        // search.
        c->queue = {m_library[8], m_library[0]};
        // Upper case on purpose: the titles read "Song 0" and so on, and still have to match.
        c->search(QStringLiteral("SONG"));
        c->mixTracks()->setMixId(QStringLiteral("m"));
        c->notify();

        const int id = int(TrackListModel::Role::Id);
        QCOMPARE(ids(*c->visibleTracks(), id),
                 QStringList({"t-0", "t-1", "t-2", "t-3", "t-4", "t-5"}));
        QCOMPARE(ids(*c->likedTracks(), id), QStringList({"t-0", "t-2", "t-4"}));
        // Empty because of the search, not because nothing is downloaded: the same model has six
        // rows once the search is cleared further down.
        QCOMPARE(ids(*c->downloadedTracks(), id), QStringList());
        // In the mix's order, a missing identifier left out, a repeated one repeated.
        QCOMPARE(ids(*c->mixTracks(), id), QStringList({"t-3", "demo-1", "t-3"}));
        // size() counts the mix's identifiers, including the missing one, so it is 4 where the
        // model has 3 rows.
        QCOMPARE(c->mixTracks()->size(), 4);
        QCOMPARE(c->mixTracks()->name(), QStringLiteral("Mix"));
        QCOMPARE(ids(*c->queueTracks(), id), QStringList({"t-2", "demo-0"}));
        QCOMPARE(ids(*c->mixList(), int(MixListModel::Role::Id)), QStringList({"m"}));

        // No notify() follows, so search() by itself has to bring the models up to date.
        c->search(QString());
        QCOMPARE(c->downloadedTracks()->rowCount(), 6);
        const QModelIndex demo = c->visibleTracks()->index(0);
        QCOMPARE(demo.data(int(TrackListModel::Role::Title)).toString(),
                 QStringLiteral("Low Orbit"));
        QCOMPARE(demo.data(int(TrackListModel::Role::DurationText)).toString(),
                 QStringLiteral("0:24"));
        QCOMPARE(demo.data(int(TrackListModel::Role::ColorSeed)).toInt(), c->tracks[0].colorSeed());
        QVERIFY(demo.data(int(TrackListModel::Role::Lossless)).toBool());
        QVERIFY(demo.data(int(TrackListModel::Role::Downloaded)).toBool());
        // The role name is the string by which QML reaches this value, so changing it breaks
        // delegates without a compile error.
        QCOMPARE(c->visibleTracks()->roleNames().value(id), QByteArray("trackId"));
    }

    // Rows that come or go are inserted and removed, so a view keeps the
    // rows it already shows; only rows that changed places reset the list.
    void modelsMoveOnlyForTheirOwnChange_data() {
        // Columns are fetched by name and type in the test of the same name, so both functions
        // have to change together. Of the row lists, the first holds single rows and the others
        // hold pairs of first and last row.
        QTest::addColumn<Change>("change");
        QTest::addColumn<int>("visibleResets");
        QTest::addColumn<QList<int>>("visibleRows");
        QTest::addColumn<QList<int>>("visibleInserted");
        QTest::addColumn<QList<int>>("visibleRemoved");
        QTest::addColumn<QList<int>>("likedInserted");

        const QList<int> none;
        QTest::newRow("a position report")
            << Change::PositionReport << 0 << none << none << none << none;
        QTest::newRow("the same list rebuilt")
            << Change::SameListRebuilt << 0 << none << none << none << none;
        // Demo tracks first, then t-0 … t-5: t-1 is row 7, the third liked one.
        QTest::newRow("one track liked")
            << Change::OneTrackLiked << 0 << QList<int>{7} << none << none << QList<int>{1, 1};
        // Every demo track goes, in one run; the songs stay.
        QTest::newRow("a search narrows")
            << Change::SearchNarrows << 0 << none << none << QList<int>{0, 5} << none;
        QTest::newRow("a track added")
            << Change::TrackAdded << 0 << none << QList<int>{12, 12} << none << none;
        QTest::newRow("a track renamed")
            << Change::TrackRenamed << 0 << QList<int>{1} << none << none << none;
        QTest::newRow("the library reversed")
            << Change::Reversed << 1 << none << none << none << none;
    }

    void modelsMoveOnlyForTheirOwnChange() {
        QFETCH(Change, change);
        QFETCH(int, visibleResets);
        QFETCH(QList<int>, visibleRows);
        QFETCH(QList<int>, visibleInserted);
        QFETCH(QList<int>, visibleRemoved);
        QFETCH(QList<int>, likedInserted);
        // Both tracks stay in the library under every change below, so the rows of this mix have
        // no reason to move.
        c->mixes = {Mix(QStringLiteral("m"), QStringLiteral("Mix"),
                        {QStringLiteral("demo-2"), QStringLiteral("t-4")})};
        c->mixTracks()->setMixId(QStringLiteral("m"));
        c->notify();

        // From here on signals count; everything above has already been notified.
        Moves visible(c->visibleTracks());
        Moves liked(c->likedTracks());
        Moves mix(c->mixTracks());
        Moves mixes(c->mixList());

        switch (change) {
        case Change::PositionReport:
            c->position = 12.5;
            break;
        case Change::SameListRebuilt: {
            QList<Track> copy;
            // Each track is built anew from its fields and so is a different object with equal
            // content. The models must compare by value to stay silent here.
            for (const Track& t : std::as_const(c->tracks))
                copy.append(Track(t.fields()));
            c->tracks = copy;
            c->mixes = {Mix(QStringLiteral("m"), QStringLiteral("Mix"),
                            {QStringLiteral("demo-2"), QStringLiteral("t-4")})};
            break;
        }
        case Change::OneTrackLiked:
            c->tracks[7] = c->tracks[7].copy(false, true);
            break;
        case Change::SearchNarrows:
            // Sets the query without calling search(), so the notify() below has to pick it up.
            c->query = QStringLiteral("song");
            break;
        case Change::TrackAdded:
            c->tracks.append(made(QStringLiteral("t-9"), QStringLiteral("Late")));
            break;
        case Change::Reversed:
            std::reverse(c->tracks.begin(), c->tracks.end());
            break;
        case Change::TrackRenamed:
            c->tracks[1] = Track([&] {
                auto f = c->tracks[1].fields();
                f.title = QStringLiteral("Renamed");
                return f;
            }());
            break;
        }
        c->notify();

        QCOMPARE(visible.resets.count(), visibleResets);
        QCOMPARE(visible.changedRows(), visibleRows);
        QCOMPARE(Moves::ranges(visible.inserted), visibleInserted);
        QCOMPARE(Moves::ranges(visible.removed), visibleRemoved);
        QCOMPARE(Moves::ranges(liked.inserted), likedInserted);
        // Reversing turns the liked t-0, t-2, t-4 around, which counts as one reset; under the
        // other changes no liked row may go.
        QCOMPARE(liked.resets.count() + liked.removed.count(), change == Change::Reversed);
        // Holds for the reversed library too, since a mix's rows follow the mix's own order, and
        // for the search, which does not filter them.
        QCOMPARE(mix.resets.count() + mix.inserted.count() + mix.removed.count(), 0);
        QCOMPARE(mixes.resets.count() + mixes.data.count(), 0);
        // A layout change names no rows, so the counts above would not show it; it is ruled out
        // for all four models.
        for (const Moves* m : {&visible, &liked, &mix, &mixes})
            QCOMPARE(m->layout.count(), 0);
    }

    // A search that turns most of the first screenful into other tracks, or
    // that would take or add rows in many runs, refills the rows in place:
    // the rows both lengths cover change, then rows go or come at the end.
    void scatteredSearchesRefillTheRowsInPlace_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QList<int>>("changedRows");
        QTest::addColumn<QList<int>>("inserted");
        QTest::addColumn<QList<int>>("removed");
        QList<int> all;
        // Rows 1 to 49. Of 100 tracks 50 are even, so after narrowing row r holds track 2r: row 1
        // goes from t-01 to t-02, while row 0 keeps t-00.
        for (int r = 1; r < 50; ++r)
            all << r;
        const QList<int> none;
        // Every other track: 50 runs either way. Row 0 stays t-00.
        QTest::newRow("narrowing in many runs") << ""
                                                << "even" << all << none << QList<int>{50, 99};
        QTest::newRow("widening in many runs") << "even"
                                               << "" << all << QList<int>{50, 99} << none;
        // No track in common: every row changes, none goes or comes.
        QList<int> every = all;
        // From even to odd, row 0 changes as well, from t-00 to t-01, and both results have 50
        // rows.
        every.prepend(0);
        QTest::newRow("other words") << "even"
                                     << "odd" << every << none << none;
    }

    void scatteredSearchesRefillTheRowsInPlace() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QList<int>, changedRows);
        QFETCH(QList<int>, inserted);
        QFETCH(QList<int>, removed);
        QAbstractItemModelTester tester(c->visibleTracks(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<Track> library;
        // Only the title holds "even" or "odd"; the artist and album contain neither word, so each
        // search finds exactly half the tracks.
        for (int i = 0; i < 100; ++i)
            library << made(QStringLiteral("t-%1").arg(i, 2, 10, QLatin1Char('0')),
                            i % 2 == 0 ? QStringLiteral("even") : QStringLiteral("odd"));
        c->tracks = library;
        // Has to load the new library even when the query is empty, as init() left it, because the
        // spies below start from these rows.
        c->search(from);
        Moves visible(c->visibleTracks());
        c->search(to);
        QStringList expected;
        for (const Track& t : c->visible())
            expected << t.id();
        QCOMPARE(ids(*c->visibleTracks(), int(TrackListModel::Role::Id)), expected);
        QCOMPARE(visible.resets.count(), 0);
        // One signal has to cover the whole changed range, rather than one for each row.
        QCOMPARE(visible.data.count(), 1);
        QCOMPARE(visible.changedRows(), changedRows);
        QCOMPARE(Moves::ranges(visible.inserted), inserted);
        QCOMPARE(Moves::ranges(visible.removed), removed);
    }

    // A queue edited by hand: one row taken elsewhere is moved in the view,
    // the other rows staying as they are; anything more is a reset.
    void oneRowTakenElsewhereIsMoved_data() {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QList<int>>(
            "moved"); // the row, and the row it goes before; none for a reset
        // Target rows are counted before the move, as in Qt's rowsMoved: b leaves row 1 and lands
        // before g, which was row 6.
        QTest::newRow("down") << "acdefbgh" << QList<int>{1, 6};
        QTest::newRow("up") << "gabcdefh" << QList<int>{6, 0};
        // Swapping d and e could be told as either row moving; the expected answer is that d, row
        // 3, goes down to before f, row 5.
        QTest::newRow("neighbours") << "abcedfgh" << QList<int>{3, 5};
        // Target 8 equals the row count and means the end of the list.
        QTest::newRow("first to last") << "bcdefgha" << QList<int>{0, 8};
        QTest::newRow("last to first") << "habcdefg" << QList<int>{7, 0};
        QTest::newRow("two rows moved") << "bacdefhg" << QList<int>{};
    }
    void oneRowTakenElsewhereIsMoved() {
        QFETCH(QString, to);
        QFETCH(QList<int>, moved);
        const auto tracks = [](const QString& keys) {
            QList<Track> out;
            for (const QChar k : keys)
                out << made(QString(k), QString(k));
            return out;
        };
        TrackListModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setTracks(tracks(QStringLiteral("abcdefgh")));
        Moves rows(&model);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        model.setTracks(tracks(to));
        QCOMPARE(ids(model, int(TrackListModel::Role::Id)).join(QString()), to);
        QCOMPARE(rows.resets.count(), moved.isEmpty() ? 1 : 0);
        QCOMPARE(moves.count(), moved.isEmpty() ? 0 : 1);
        if (!moved.isEmpty()) {
            QCOMPARE(moves.first().at(1).toInt(), moved[0]);
            // Argument 4 of rowsMoved is the destination row; argument 3 is the destination
            // parent.
            QCOMPARE(moves.first().at(4).toInt(), moved[1]);
        }
        QCOMPARE(rows.inserted.count() + rows.removed.count() + rows.data.count(), 0);
    }

    // Random queries and libraries: after each, the model holds exactly what
    // the controller shows, and Qt's model checks pass on every signal.
    void rowsFollowEveryQuery() {
        QAbstractItemModelTester tester(c->visibleTracks(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<Track> library;
        for (int i = 0; i < 60; ++i)
            library << made(QStringLiteral("r-%1").arg(i),
                            QStringLiteral("%1 %2").arg(QChar(u'a' + i % 7)).arg(i % 11));
        c->tracks = library;
        c->notify();
        QRandomGenerator random(1215);
        // Typing narrows and widens; a query that contains the last one is
        // looked for among what the last one found.
        const QStringList queries = {"", "a", "b", "a 1", "A 1", "1", "c 3", "zz",
                                     "", "g", " ", "a 1", "a",   "1", "11"};
        for (int step = 0; step < 300; ++step) {
            const int change = random.bounded(6);
            if (change == 0) {
                // Now and then the library itself changes: a track goes or comes back.
                const Track t = library[random.bounded(int(library.size()))];
                // Tracks go only while there are more than 40, so the library never drops below 40
                // and the random picks below have a row to choose. A returning track has its first
                // title again and is inserted only if its id is absent, so ids stay unique.
                if (c->tracks.size() > 40 && random.bounded(2) == 0)
                    c->tracks.removeIf([&](const Track& x) { return x.id() == t.id(); });
                else if (std::none_of(c->tracks.cbegin(), c->tracks.cend(),
                                      [&](const Track& x) { return x.id() == t.id(); }))
                    c->tracks.insert(random.bounded(int(c->tracks.size()) + 1), t);
            } else if (change == 1) {
                // Or a track is renamed in place.
                const qsizetype at = random.bounded(int(c->tracks.size()));
                Track::Fields renamed = c->tracks[at].fields();
                renamed.title = QStringLiteral("%1 %2")
                                    .arg(QChar(u'a' + random.bounded(7)))
                                    .arg(random.bounded(13));
                c->tracks[at] = Track(std::move(renamed));
            } else if (change == 2) {
                // Or the texts a worker made for the library arrive.
                QTRY_VERIFY(c->searchPreparing.isEmpty());
            }
            // The edits above are not followed by notify(), so search() has to notice a changed
            // library even if the query is the same as before.
            c->search(queries[random.bounded(int(queries.size()))]);
            QStringList expected;
            // Works out the answer by a plain scan over the joined, lower-cased title, artist and
            // album, independently of the controller's prepared texts.
            for (const Track& t : std::as_const(c->tracks))
                if ((t.title() + u' ' + t.artist() + u' ' + t.album())
                        .toLower()
                        .contains(c->query.toLower()))
                    expected << t.id();
            QStringList found;
            for (const Track& t : c->visible())
                found << t.id();
            QCOMPARE(found, expected);
            QCOMPARE(ids(*c->visibleTracks(), int(TrackListModel::Role::Id)), expected);
        }
    }

    // A library's search texts are made on a worker after it changes; texts
    // made for a library that changed meanwhile are made again.
    void theSearchTextsAreMadeAhead() {
        QList<Track> library;
        for (int i = 0; i < 2000; ++i)
            library << made(QStringLiteral("w-%1").arg(i), QStringLiteral("Song %1").arg(i));
        c->search(QString());
        // Every worker is held until the library has changed again.
        QSemaphore held;
        QThreadPool* pool = QThreadPool::globalInstance();
        const int workers = pool->maxThreadCount();
        // The semaphore starts at zero, so each task blocks its thread, and one task per thread
        // keeps the pool from starting the work queued by notify().
        for (int i = 0; i < workers; ++i)
            pool->start([&held] { held.acquire(); });
        c->tracks = library;
        c->notify();
        QVERIFY(!c->searchPreparing.isEmpty());
        // Renamed in place before the worker's texts can arrive.
        Track::Fields renamed = c->tracks[1500].fields();
        renamed.title = QStringLiteral("Öffnung");
        c->tracks[1500] = Track(std::move(renamed));
        // One permit for each blocked task, so all of them finish.
        held.release(workers);
        // Shared data means the texts belong to the current list and not to the one before the
        // rename; an empty searchPreparing alone would not prove that.
        QTRY_VERIFY(c->searchPreparing.isEmpty() && c->searchLibrary.isSharedWith(c->tracks));
        QCOMPARE(c->searchText.size(), c->tracks.size());
        QVERIFY(c->searchText[1500].startsWith(QStringLiteral("öffnung ")));
        // Taken after the [] above, which may itself detach the list and move its data. An
        // unchanged pointer after the search then shows that the texts were reused.
        const QString* texts = c->searchText.constData();
        c->search(QStringLiteral("ÖFF"));
        QCOMPARE(c->visible().size(), 1);
        QCOMPARE(c->visible().constFirst().id(), QStringLiteral("w-1500"));
        QCOMPARE(c->searchText.constData(), texts); // not made again on the keystroke
        QCOMPARE(c->visibleTracks()->rowCount(), 1);
    }

    void aRenamedMixKeepsItsRows() {
        c->mixes = {Mix(QStringLiteral("m"), QStringLiteral("Old"), {QStringLiteral("demo-2")})};
        c->mixTracks()->setMixId(QStringLiteral("m"));
        c->notify();
        Moves rows(c->mixTracks());
        QSignalSpy mixChanged(c->mixTracks(), &MixTrackListModel::mixChanged);
        // Same id and same tracks under a new name: the name must reach the page through
        // mixChanged, without touching the rows.
        c->mixes = {Mix(QStringLiteral("m"), QStringLiteral("New"), {QStringLiteral("demo-2")})};
        c->notify();
        QCOMPARE(c->mixTracks()->name(), QStringLiteral("New"));
        QCOMPARE(mixChanged.count(), 1);
        QCOMPARE(rows.resets.count() + rows.data.count(), 0);

        // Gone: no rows, not found, and the count of its identifiers is 0.
        c->mixes.clear();
        c->notify();
        QVERIFY(!c->mixTracks()->found());
        QCOMPARE(c->mixTracks()->rowCount(), 0);
        QCOMPARE(c->mixTracks()->size(), 0);
    }
};

// Supplies main(), which runs the private slots in the order they are declared. The moc output is
// included after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestListModels)
#include "tst_listmodels.moc"
