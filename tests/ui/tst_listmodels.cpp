#include "controller/listmodels.h"
#include "support/await.h"
#include "support/controllerharness.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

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

QStringList ids(const QAbstractItemModel& model, int role) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row, 0).data(role).toString();
    return out;
}

// Every signal by which a model tells its views that rows changed.
struct Moves {
    explicit Moves(QAbstractItemModel* model)
        : resets(model, &QAbstractItemModel::modelReset)
        , data(model, &QAbstractItemModel::dataChanged)
        , inserted(model, &QAbstractItemModel::rowsInserted)
        , removed(model, &QAbstractItemModel::rowsRemoved)
        , layout(model, &QAbstractItemModel::layoutChanged) {}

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
};

} // namespace

Q_DECLARE_METATYPE(Change)

// The list models over a real controller: they pass Qt's model checks and
// move only when their own list changed.
class TestListModels : public QObject {
    Q_OBJECT

    ControllerHarness m_harness;
    AppController* c = nullptr;
    QList<Track> m_library;

private Q_SLOTS:
    void initTestCase() {
        c = &m_harness.start();
        c->ticker.stop();
        m_library = c->tracks;
        for (int i = 0; i < 6; ++i)
            m_library << made(QStringLiteral("t-%1").arg(i), QStringLiteral("Song %1").arg(i),
                              i % 2 == 0);
    }

    void init() {
        c->tracks = m_library;
        c->search(QString());
        c->queue.clear();
        c->suggestions.clear();
        c->externalResults.clear();
        c->mixTracks()->setMixId(QString());
        c->changed();
    }

    void everyModelPassesTheModelTester() {
        std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
        for (QAbstractItemModel* model : std::initializer_list<QAbstractItemModel*>{
                 c->visibleTracks(), c->likedTracks(), c->downloadedTracks(), c->mixTracks(),
                 c->queueTracks(), c->mixList(), c->suggestionList(), c->externalList()})
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::QtTest));

        c->search(QStringLiteral("song"));
        c->search(QStringLiteral("song 2"));
        c->search(QString());
        c->tracks[7] = c->tracks[7].copy(false, true);
        c->tracks.removeAt(2);
        c->tracks.append(made(QStringLiteral("t-new"), QStringLiteral("New")));
        c->changed();
        c->mixTracks()->setMixId(QStringLiteral("demo-night"));
        c->mixes.append(Mix(QStringLiteral("m"), QStringLiteral("Mix"),
                            {QStringLiteral("t-1"), QStringLiteral("gone")}));
        c->mixes[0] = Mix(c->mixes[0].id(), QStringLiteral("Renamed"), c->mixes[0].trackIds());
        c->changed();
        c->mixTracks()->setMixId(QStringLiteral("m"));
        c->queue = c->tracks.mid(0, 4);
        c->suggestions = {Suggestion(c->tracks[1], QStringLiteral("Похоже на то, что ты любишь"))};
        c->externalResults = {ExternalTrack(QStringLiteral("1"), QStringLiteral("soundcloud"),
                                            QStringLiteral("Hit"), QStringLiteral("Someone"),
                                            QStringLiteral("https://example.org/1"), 180)};
        c->changed();
        c->queue.clear();
        c->suggestions.clear();
        c->externalResults.clear();
        c->mixes.clear();
        c->changed();

        QCOMPARE(c->mixTracks()->rowCount(), 0);
        QVERIFY(!c->mixTracks()->found());
    }

    void rowsFollowTheirLists() {
        c->mixes = {Mix(QStringLiteral("m"), QStringLiteral("Mix"),
                        {QStringLiteral("t-3"), QStringLiteral("gone"), QStringLiteral("demo-1"),
                         QStringLiteral("t-3")})};
        c->queue = {m_library[8], m_library[0]};
        c->search(QStringLiteral("SONG"));
        c->mixTracks()->setMixId(QStringLiteral("m"));
        c->changed();

        const int id = int(TrackListModel::Role::Id);
        QCOMPARE(ids(*c->visibleTracks(), id),
                 QStringList({"t-0", "t-1", "t-2", "t-3", "t-4", "t-5"}));
        QCOMPARE(ids(*c->likedTracks(), id), QStringList({"t-0", "t-2", "t-4"}));
        QCOMPARE(ids(*c->downloadedTracks(), id), QStringList());
        // In the mix's order, a missing identifier left out, a repeated one repeated.
        QCOMPARE(ids(*c->mixTracks(), id), QStringList({"t-3", "demo-1", "t-3"}));
        QCOMPARE(c->mixTracks()->size(), 4);
        QCOMPARE(c->mixTracks()->name(), QStringLiteral("Mix"));
        QCOMPARE(ids(*c->queueTracks(), id), QStringList({"t-2", "demo-0"}));
        QCOMPARE(ids(*c->mixList(), int(MixListModel::Role::Id)), QStringList({"m"}));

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
        QCOMPARE(c->visibleTracks()->roleNames().value(id), QByteArray("trackId"));
    }

    void modelsMoveOnlyForTheirOwnChange_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<int>("visibleResets");
        QTest::addColumn<QList<int>>("visibleRows");
        QTest::addColumn<int>("likedResets");
        QTest::addColumn<int>("mixResets");

        QTest::newRow("a position report") << Change::PositionReport << 0 << QList<int>() << 0 << 0;
        QTest::newRow("the same list rebuilt")
            << Change::SameListRebuilt << 0 << QList<int>() << 0 << 0;
        QTest::newRow("one track liked") << Change::OneTrackLiked << 0 << QList<int>{7} << 1 << 0;
        QTest::newRow("a search narrows") << Change::SearchNarrows << 1 << QList<int>() << 0 << 0;
        QTest::newRow("a track added") << Change::TrackAdded << 1 << QList<int>() << 0 << 0;
        QTest::newRow("a track renamed") << Change::TrackRenamed << 0 << QList<int>{1} << 0 << 0;
    }

    void modelsMoveOnlyForTheirOwnChange() {
        QFETCH(Change, change);
        QFETCH(int, visibleResets);
        QFETCH(QList<int>, visibleRows);
        QFETCH(int, likedResets);
        QFETCH(int, mixResets);
        c->mixes = {Mix(QStringLiteral("m"), QStringLiteral("Mix"),
                        {QStringLiteral("demo-2"), QStringLiteral("t-4")})};
        c->mixTracks()->setMixId(QStringLiteral("m"));
        c->changed();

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
            c->query = QStringLiteral("song");
            break;
        case Change::TrackAdded:
            c->tracks.append(made(QStringLiteral("t-9"), QStringLiteral("Late")));
            break;
        case Change::TrackRenamed:
            c->tracks[1] = Track([&] {
                auto f = c->tracks[1].fields();
                f.title = QStringLiteral("Renamed");
                return f;
            }());
            break;
        }
        c->changed();

        QCOMPARE(visible.resets.count(), visibleResets);
        QCOMPARE(visible.changedRows(), visibleRows);
        QCOMPARE(liked.resets.count(), likedResets);
        QCOMPARE(mix.resets.count(), mixResets);
        QCOMPARE(mixes.resets.count() + mixes.data.count(), 0);
        for (const Moves* m : {&visible, &liked, &mix, &mixes}) {
            QCOMPARE(m->inserted.count() + m->removed.count() + m->layout.count(), 0);
        }
    }

    void aRenamedMixKeepsItsRows() {
        c->mixes = {Mix(QStringLiteral("m"), QStringLiteral("Old"), {QStringLiteral("demo-2")})};
        c->mixTracks()->setMixId(QStringLiteral("m"));
        c->changed();
        Moves rows(c->mixTracks());
        QSignalSpy mixChanged(c->mixTracks(), &MixTrackListModel::mixChanged);
        c->mixes = {Mix(QStringLiteral("m"), QStringLiteral("New"), {QStringLiteral("demo-2")})};
        c->changed();
        QCOMPARE(c->mixTracks()->name(), QStringLiteral("New"));
        QCOMPARE(mixChanged.count(), 1);
        QCOMPARE(rows.resets.count() + rows.data.count(), 0);

        // Gone: no rows, not found, and the count of its identifiers is 0.
        c->mixes.clear();
        c->changed();
        QVERIFY(!c->mixTracks()->found());
        QCOMPARE(c->mixTracks()->rowCount(), 0);
        QCOMPARE(c->mixTracks()->size(), 0);
    }
};

QTEST_MAIN(TestListModels)
#include "tst_listmodels.moc"
