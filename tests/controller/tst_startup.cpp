/*
 * Exercises how an AppController starts, stops and starts again, with real store files on disk and
 * a ControllerHarness that supplies folders, preferences, keyring, assets and clock. A typical
 * test prepares the harness or the files, calls h.start(), checks the controller's public fields,
 * calls h.stop(), then reads the store directly or starts again on the same folders. Order
 * matters: saved accounts, planted files and damage must be in place before the start that is
 * meant to meet them. The helpers at the top read, write and damage store files without going
 * through the controller. Later tests leave the restart cycle and check error texts, notices, the
 * listening ticker, player signals and the QML binding.
 */
#include "async/tasks.h"
#include "net/routes.h"
#include "platform/windowgeometry.h"
#include "support/await.h"
#include "support/controllerharness.h"
#include "support/fakeserver.h"
#include "support/fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QException>
#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRandomGenerator>
#include <QTest>
#include <QUuid>

#include <sqlite3.h>

namespace {

// The expected texts are written out here and compared whole with c.message or the result of
// AppController::explain, so a notice reworded in the controller must be reworded here too.
const QString kFailureText =
    QStringLiteral("Не удалось выполнить действие. Проверь свободное место и попробуй снова.");
const QString kUnreachable =
    QStringLiteral("Сервер недоступен. Скачанная музыка продолжает работать.");
const QString kSessionExpired =
    QStringLiteral("Сессия истекла. Подключись к серверу снова; скачанная музыка доступна.");
const QString kNotUnderstood = QStringLiteral("Сервер ответил непонятно. Попробуй позже.");
const QString kTryAgain = QStringLiteral("Не удалось выполнить действие. Попробуй снова.");

using MakeError = std::function<std::exception_ptr()>;

// Expected after a start that found its store file damaged or of a newer schema version. It
// differs from kFailureText, which is what a store that merely cannot be opened gives.
const QString kStoreSetAside = QStringLiteral(
    "Локальную базу не удалось прочитать: она сохранена рядом, библиотека загружена заново.");

// Keeps the order of the list, so comparing two results checks the order of the tracks as well as
// which ones are there.
QStringList ids(const QList<Track>& tracks) {
    QStringList out;
    for (const Track& t : tracks)
        out << t.id();
    return out;
}

// Opens a store of its own on the folder, so the answer comes from the file and not from a
// controller's memory. A key that was not written gives nullopt, which
// aDemoFileThatCannotBeWrittenEndsSeeding relies on; callers that dereference the result expect
// the key to exist.
std::optional<Json> readKey(const QString& folder, const QString& key) {
    auto store = LocalStore::open(folder);
    return await(store->read(key));
}

// Puts a value under a key past the controller and whatever it would check, which is how a test
// plants a value of the wrong type. The controller should be stopped first, so that it neither
// overwrites the value nor misses it.
void writeKey(const QString& folder, const QString& key, const Json& value) {
    auto store = LocalStore::open(folder);
    await(store->write(key, value));
}

// An unreadable file gives an empty array and not a failure. A caller that must tell the two apart
// checks the size, as damage() does.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The checks return from this helper alone, not from the test that called it: after a failure the
// caller runs on unless it asks QTest::currentTestFailed().
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The seed is fixed, so each run damages a file with the same bytes and a failure can be repeated.
QByteArray garbage(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char& b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

// Runs SQL over a store file with a plain connection of its own, and gives the
// first column of the first row.
qint64 sqlOn(const QString& file, const char* sql) {
    // The file name goes through QFile::encodeName because SQLite takes a narrow string and the
    // path arrives as a QString.
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &db);
    sqlite3_stmt* s = nullptr;
    qint64 value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        value = sqlite3_column_int64(s, 0);
    // Finalizing comes before closing, as SQLite refuses to close a connection that still has a
    // statement. A null statement, left by a failed prepare, is accepted here.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return value;
}

// Damages the store file of `folder` in one of the ways files get damaged.
void damage(const QString& folder, const QString& how) {
    // Call it with the store closed: the file is read whole, changed and written back, which would
    // clash with an open connection. An unknown `how` changes nothing. The checks inside return
    // from this function alone, so the caller must look at QTest::currentTestFailed() afterwards.
    const QString file = folder + "/library.sqlite";
    const QByteArray bytes = bytesOf(file);
    // More than 8192 bytes are required so that the cut and the overwritten page below hit a file
    // with real content. It also catches a file that could not be read, as bytesOf then gives an
    // empty array.
    QVERIFY(bytes.size() > 2 * 4096);
    if (how == "truncated") {
        // Cut in the middle of a page, as a copy or a disk that gave up.
        writeBytes(file, bytes.left(bytes.size() / 2 + 123));
    } else if (how == "garbage over the library") {
        // The cached values' table is unreadable; the queue's pages are whole.
        const qint64 pageSize = sqlOn(file, "PRAGMA page_size");
        // SQLite numbers pages from 1, so page N begins at (N - 1) * pageSize: with 4096-byte
        // pages and root page 3, the damage covers bytes 8192 to 12287. The replacement is as long
        // as the page, so the later pages keep their places.
        const qint64 root =
            sqlOn(file, "SELECT rootpage FROM sqlite_schema WHERE name = 'cached_items'");
        // Page 1 holds the file header and the schema table. Were it overwritten, the queue could
        // not be found either, and the case would no longer differ from plain garbage. A failed
        // query gives -1 and is stopped here too.
        QVERIFY(pageSize > 0 && root > 1);
        QByteArray damaged = bytes;
        damaged.replace((root - 1) * pageSize, pageSize, garbage(pageSize));
        writeBytes(file, damaged);
    } else if (how == "garbage") {
        // Same length as before, so the size gives no hint of the damage: neither the header nor a
        // page can be read.
        writeBytes(file, garbage(bytes.size()));
    } else if (how == "newer version") {
        // The first statement sets the version and returns no row, hence -1; the second reads it
        // back, proving that the change reached the file. The content stays whole, so the version
        // alone makes the store unusable to the controller.
        QCOMPARE(sqlOn(file, "PRAGMA user_version = 2"), -1);
        QCOMPARE(sqlOn(file, "PRAGMA user_version"), 2);
    }
}

} // namespace

// Lets the std::function types travel through QVariant, which addColumn and QFETCH use for test
// data. The macro specialises a Qt template and has to stand at global scope, outside the unnamed
// namespace, before the test class uses the types.
Q_DECLARE_METATYPE(MakeError)

// A change a listener makes, and the value it leaves.
using Change = std::function<void(AppController&)>;
using Reading = std::function<QVariant(const AppController&)>;
// A row of aRestartKeepsEachSoundSetting_data pairs a Change with the Reading that observes it, so
// one test body serves settings of different types.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Reading)

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With no preferences and no token the controller goes into demo mode and fills its own
    // library. The fields are checked while it runs, and the store after the stop, so both the
    // memory and the file are covered.
    void firstStartSeedsTheDemoLibrary() {
        ControllerHarness h;
        AppController& c = h.start();

        QVERIFY(c.ready);
        QVERIFY(c.demo);
        QCOMPARE(c.server, QString());
        QCOMPARE(c.username, QStringLiteral("Слушатель"));
        QCOMPARE(c.token, QString());
        QCOMPARE(c.message, QString());
        QCOMPARE(*c.dataDir, h.demoDir());
        QVERIFY(QFileInfo::exists(h.demoDir() + "/library.sqlite"));

        QCOMPARE(ids(c.tracks),
                 QStringList({"demo-0", "demo-1", "demo-2", "demo-3", "demo-4", "demo-5"}));
        const Track& t = c.tracks[2];
        QCOMPARE(t.title(), QStringLiteral("Night Circuit"));
        QCOMPARE(t.genre(), QStringLiteral("Phonk"));
        QCOMPARE(t.artist(), QStringLiteral("Tavune Sessions"));
        QCOMPARE(t.album(), QStringLiteral("First Frequencies"));
        QCOMPARE(t.format(), QStringLiteral("WAV"));
        QCOMPARE(t.durationSeconds(), 24.0);
        QCOMPARE(t.sampleRate(), std::optional<qint64>(44100));
        QCOMPARE(t.bitDepth(), std::optional<qint64>(16));
        QVERIFY(t.demo() && !t.liked());
        QCOMPARE(*t.localPath(), h.demoDir() + "/demo_2.wav");
        // The size a track reports is compared with the file behind its path. QFileInfo follows
        // links, so this holds although the demo files are links.
        for (const Track& track : std::as_const(c.tracks)) {
            QVERIFY(QFileInfo::exists(*track.localPath()));
            QCOMPARE(track.byteSize(), QFileInfo(*track.localPath()).size());
        }

        QCOMPARE(c.mixes.size(), 2);
        QCOMPARE(c.mixes[0].id(), QStringLiteral("demo-night"));
        QCOMPARE(c.mixes[0].name(), QStringLiteral("После полуночи"));
        QCOMPARE(c.mixes[0].trackIds(), QStringList({"demo-0", "demo-2", "demo-5"}));
        QCOMPARE(c.mixes[1].name(), QStringLiteral("В своём мире"));
        QCOMPARE(c.mixes[1].trackIds(), QStringList({"demo-1", "demo-3", "demo-4"}));
        QCOMPARE(c.discovery, 0.45);
        h.stop();

        // Read after h.stop() through a separate store, which shows that the seeded lists were
        // saved and not merely held in memory.
        QCOMPARE(readKey(h.demoDir(), "tracks")->toArray().size(), std::size_t(6));
        QCOMPARE(readKey(h.demoDir(), "mixes")->toArray().size(), std::size_t(2));
    }

    // The two QVariant columns must differ in each row; with equal values the test would pass even
    // if the change were lost. Enums are stored as int so that QVariant can compare them.
    void aRestartKeepsEachSoundSetting_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<Reading>("reading");
        QTest::addColumn<QVariant>("firstStart");
        QTest::addColumn<QVariant>("afterRestart");
        QTest::newRow("volume") << Change([](AppController& c) {
            await(c.setVolume(0.4));
        }) << Reading([](const AppController& c) { return QVariant(c.volume); })
                                << QVariant(0.75) << QVariant(0.4);
        QTest::newRow("shuffle") << Change([](AppController& c) {
            c.toggleShuffle();
        }) << Reading([](const AppController& c) { return QVariant(c.shuffle); })
                                 << QVariant(false) << QVariant(true);
        // Two steps are taken because One is reached from Off on the second call of cycleRepeat.
        QTest::newRow("repeat") << Change([](AppController& c) {
            c.cycleRepeat();
            c.cycleRepeat();
        }) << Reading([](const AppController& c) { return QVariant(int(c.repeatMode)); })
                                << QVariant(int(AppController::RepeatMode::Off))
                                << QVariant(int(AppController::RepeatMode::One));
        QTest::newRow("speed") << Change([](AppController& c) { await(c.setSpeed(1.25)); })
                               << Reading([](const AppController& c) { return QVariant(c.speed); })
                               << QVariant(1.0) << QVariant(1.25);
        QTest::newRow("equaliser")
            << Change([](AppController& c) { await(c.setEq(QStringLiteral("Бас"))); })
            << Reading([](const AppController& c) { return QVariant(c.eqPreset); })
            << QVariant(QStringLiteral("Выключен")) << QVariant(QStringLiteral("Бас"));
        QTest::newRow("gapless") << Change([](AppController& c) {
            await(c.setGapless(false));
        }) << Reading([](const AppController& c) { return QVariant(c.gapless); })
                                 << QVariant(true) << QVariant(false);
        QTest::newRow("levelling")
            << Change([](AppController& c) { await(c.setLevelling(MpvPlayer::Levelling::Album)); })
            << Reading([](const AppController& c) { return QVariant(int(c.levelling)); })
            << QVariant(int(MpvPlayer::Levelling::Track))
            << QVariant(int(MpvPlayer::Levelling::Album));
    }

    // Checks the default, the value right after the change, and the value after each of two
    // restarts. The second restart catches a start that loads the setting correctly but writes the
    // default back over it.
    void aRestartKeepsEachSoundSetting() {
        QFETCH(Change, change);
        QFETCH(Reading, reading);
        QFETCH(QVariant, firstStart);
        QFETCH(QVariant, afterRestart);
        ControllerHarness h;
        AppController& first = h.start();
        QCOMPARE(reading(first), firstStart);
        change(first);
        QCOMPARE(reading(first), afterRestart);
        h.stop();
        AppController& second = h.start();
        QCOMPARE(reading(second), afterRestart);
        // And again, with nothing changed in between.
        h.stop();
        QCOMPARE(reading(h.start()), afterRestart);
    }

    // The track comes back paused where it was left, without a sound or a
    // listening until play is pressed, and then plays on from there.
    void aRestartComesBackToTheTrackPausedWhereItWasLeft() {
        // The queue is chosen so that its order and its current track differ from the library's:
        // tracks 1, 3 and 4, starting at the middle one. A restore that fell back to the whole
        // library or to its first track would fail.
        ControllerHarness h;
        AppController& first = h.start();
        QVERIFY(!first.current && first.queue.isEmpty() && first.position == 0);
        const QList<Track> queue{first.tracks[1], first.tracks[3], first.tracks[4]};
        await(first.playTrack(first.tracks[3], queue));
        QTRY_VERIFY(first.playing && !first.buffering);
        // Seeking to 9 s gives a position clearly apart from 0, so a restart that loses it cannot
        // pass by accident.
        await(first.seek(9.0));
        QTRY_VERIFY(first.position >= 9.0);
        await(first.togglePlay());
        QTRY_VERIFY(!first.playing);
        // Taken once playback has stopped, when the position no longer moves. The comparison after
        // the restart is exact, so a value read while playing would already be out of date.
        const double left = first.position;
        h.stop();

        AppController& c = h.start();
        QCOMPARE(ids(c.queue), QStringList({"demo-1", "demo-3", "demo-4"}));
        QCOMPARE(c.currentId(), QStringLiteral("demo-3"));
        QCOMPARE(c.position, left);
        QCOMPARE(c.duration, 24.0);
        QVERIFY(!c.playing);
        // The controller's field and the player's own state are checked separately: the track is
        // shown as current while the player itself stays silent.
        QVERIFY(!c.audio->player()->state().playing);
        QVERIFY(!c.eventId);
        // The media controls show it before it plays.
        QVERIFY(c.audio->nowPlaying());
        QCOMPARE(c.audio->nowPlaying()->id, QStringLiteral("demo-3"));
        // The media controls count in microseconds and the controller in seconds: 24.0 s is
        // 24'000'000 here.
        QCOMPARE(c.audio->nowPlaying()->durationUs, std::optional<qint64>(24'000'000));
        QCOMPARE(c.audio->transportState().playing, false);
        // Counted before play so that the later comparison shows that resuming the track adds no
        // event record by itself, even though an event id is then open.
        const qsizetype stored = c.events.size();

        await(c.togglePlay());
        QTRY_VERIFY(c.playing && !c.buffering);
        QVERIFY(c.eventId);
        // Waits for the player and then for the controller's copy of the position. For left = 9.2
        // the player must reach 9'200'000 µs; a start from 0 would need over nine seconds to get
        // there.
        QTRY_VERIFY(c.audio->player()->state().positionUs >= qint64(left * 1e6));
        QTRY_VERIFY(c.position >= left);
        // The upper bound leaves time for the waits above and still refuses a start far past the
        // place where the track was left.
        QVERIFY2(c.position >= left && c.position < left + 5,
                 qPrintable(QString::number(c.position)));
        QCOMPARE(c.currentId(), QStringLiteral("demo-3"));
        QCOMPARE(ids(c.queue), QStringList({"demo-1", "demo-3", "demo-4"}));
        QCOMPARE(c.events.size(), stored);
        await(c.togglePlay());
    }

    // A seek before play moves where the restored track will start.
    void aSeekBeforePlayMovesTheRestoredStart() {
        // Covers a seek on a track that was restored but not yet played. The new position has to
        // show at once, leave the player silent, survive another restart without any play in
        // between, and then be where the sound begins.
        ControllerHarness h;
        AppController& first = h.start();
        await(first.playTrack(first.tracks[0], first.tracks));
        QTRY_VERIFY(first.playing && !first.buffering);
        await(first.togglePlay());
        QTRY_VERIFY(!first.playing);
        h.stop();
        AppController& c = h.start();
        await(c.seek(15.0));
        QCOMPARE(c.position, 15.0);
        QVERIFY(!c.audio->player()->state().playing);
        h.stop();
        AppController& again = h.start();
        QCOMPARE(again.position, 15.0);
        await(again.togglePlay());
        // 15.0 s in the player's microseconds. This is checked on the player, as the controller's
        // field already read 15.0 before play was pressed.
        QTRY_VERIFY(again.audio->player()->state().positionUs >= 15'000'000);
        await(again.togglePlay());
    }

    // The current track, demo-2, disappears between two starts. The queue keeps its other tracks
    // in order, while the current track and the place to resume are dropped instead of moving on
    // to a neighbour.
    void aTrackGoneFromTheLibraryIsNotRestored() {
        ControllerHarness h;
        AppController& first = h.start();
        await(first.playTrack(first.tracks[2],
                              QList<Track>{first.tracks[0], first.tracks[2], first.tracks[4]}));
        QTRY_VERIFY(first.playing && !first.buffering);
        await(first.togglePlay());
        QTRY_VERIFY(!first.playing);
        // The list is edited directly, past the controller's own methods, so the steps that go
        // with a change are made by hand: index the shortened list first, then save it, then stop.
        first.tracks.removeAt(2);
        first.indexTracks();
        await(first._persistTracks());
        h.stop();

        AppController& c = h.start();
        QCOMPARE(c.tracks.size(), 5);
        QCOMPARE(ids(c.queue), QStringList({"demo-0", "demo-4"}));
        QVERIFY(!c.current && !c.resumeAt);
        // Play starts the library as a first start does.
        await(c.togglePlay());
        QCOMPARE(c.currentId(), QStringLiteral("demo-0"));
        QTRY_VERIFY(c.playing);
        await(c.togglePlay());
    }

    // Marks a track as liked to tell loading from seeding: a start that seeded again would bring
    // the track back without the like.
    void secondStartLoadsTheStoreAndKeepsALike() {
        ControllerHarness h;
        AppController& first = h.start();
        first.tracks[1] = first.tracks[1].copy(false, true);
        await(first._persistTracks());
        // The time is taken before the stop and compared after the second start, so demo files
        // that were written anew would be noticed.
        const QDateTime seeded = QFileInfo(h.demoDir() + "/demo_0.wav").lastModified();
        h.stop();

        AppController& second = h.start();
        QCOMPARE(second.tracks.size(), 6);
        QVERIFY(second.tracks[1].liked());
        QVERIFY(!second.tracks[0].liked());
        QCOMPARE(QFileInfo(h.demoDir() + "/demo_0.wav").lastModified(), seeded);
        QCOMPARE(second.mixes.size(), 2);
        // The library read from the store holds its one artist once.
        QCOMPARE(second.tracks[5].artist().constData(), second.tracks[0].artist().constData());
    }

    // removeDownload on a demo track has to leave the path, the file and the count of 6 as they
    // were; demo tracks count as downloaded without being removable.
    void demoCopiesAreCountedButNeverRemoved() {
        ControllerHarness h;
        AppController& c = h.start();
        QCOMPARE(c.downloadedCount(), 6);
        await(c.removeDownload(c.tracks[0]));
        QVERIFY(c.tracks[0].localPath());
        QVERIFY(QFileInfo::exists(*c.tracks[0].localPath()));
        QCOMPARE(c.downloadedCount(), 6);
    }

    // The demo sound is stored once, where the program keeps it: the demo
    // folder links to it (an older copy left there is replaced), so a first
    // start writes little more than the store.
    void theDemoFilesLinkToTheProgramsAssets() {
        ControllerHarness h;
        // The folder is made by hand because the old copy has to be there before the controller
        // first starts. Its 4096 filler bytes match no asset, so a copy left in place would fail
        // the link and size checks.
        QVERIFY(QDir().mkpath(h.demoDir()));
        writeBytes(h.demoDir() + "/demo_4.wav", QByteArray(4096, 'x'));
        AppController& c = h.start();
        QCOMPARE(c.tracks.size(), 6);
        for (int i = 0; i < 6; ++i) {
            const QFileInfo file(*c.tracks[i].localPath());
            const QFileInfo asset(h.assetDir + QStringLiteral("/assets/audio/demo_%1.wav").arg(i));
            QVERIFY2(file.isSymLink(), qPrintable(file.filePath()));
            QCOMPARE(file.canonicalFilePath(), asset.canonicalFilePath());
            QCOMPARE(c.tracks[i].byteSize(), asset.size());
        }
        // Links are left out, so this counts real bytes in the folder. By the figures its track
        // reports, one copied demo file would hold at least 24 s * 44100 * 2 bytes = 2116800,
        // which alone exceeds the limit of 1048576.
        qint64 written = 0;
        for (const QFileInfo& f : QDir(h.demoDir()).entryInfoList(QDir::Files | QDir::NoSymLinks))
            written += f.size();
        QVERIFY2(written < 1024 * 1024, qPrintable(QString::number(written)));
    }

    // Removing the path deletes the link and leaves the asset it points to. The next start does
    // not put the link back: the track stays in the library with no local path, and its neighbour
    // keeps its own.
    void aDeletedCopyBecomesAStream() {
        ControllerHarness h;
        h.start();
        h.stop();
        QVERIFY(QFile::remove(h.demoDir() + "/demo_3.wav"));
        AppController& c = h.start();
        QVERIFY(!c.tracks[3].localPath());
        QVERIFY(c.tracks[2].localPath());
    }

    void accountFolder_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QString>("folder");
        // An account needs both a server and a token; with either missing, the demo folder is
        // used. The folder of an account is the first 24 hex digits of the hash over server and
        // user name, so a change to that formula would leave existing stores unfound.
        QTest::newRow("nothing saved") << QString() << QString() << true << "demo";
        QTest::newRow("server without token")
            << "https://music.example.com" << QString() << true << "demo";
        QTest::newRow("token without server") << QString() << "secret" << true << "demo";
        // sha256("https://music.example.com|Анна") = 98eb1e931ede87ba972d4685…
        QTest::newRow("server and token") << "https://music.example.com"
                                          << "secret" << false << "98dfda89f87e4ac019bb5870";
    }
    // The user name is set in each case, which shows that a name alone does not make an account.
    void accountFolder() {
        QFETCH(QString, server);
        QFETCH(QString, token);
        QFETCH(bool, demo);
        QFETCH(QString, folder);
        ControllerHarness h;
        if (!server.isEmpty())
            h.preferences().setValue("server", server);
        h.preferences().setValue("username", "Анна");
        if (!token.isEmpty())
            h.secrets().entries.insert("token", token);

        AppController& c = h.start();
        QCOMPARE(c.demo, demo);
        // The saved server is kept even when the missing token leads to demo mode.
        QCOMPARE(c.server, server);
        if (!demo)
            QCOMPARE(c.token, token);
        QCOMPARE(*c.dataDir, h.supportDir() + "/tavune/" + folder);
        QVERIFY(QFileInfo(*c.dataDir).isDir());
        QCOMPARE(c.tracks.isEmpty(), !demo); // only demo mode seeds
        QVERIFY(c.ready);
    }

    // A cached value of the wrong type stops loading at its key; what was
    // loaded before it stays, and the player runs on with a notice.
    void aBadCachedValueStopsLoadingAtItsKey() {
        ControllerHarness h;
        h.start();
        h.stop();
        // Events are stored as an object keyed by id, so an array is the wrong type. The results
        // below fix the loading order: stats come before events and hidden after, whatever the
        // order of these writes.
        writeKey(h.demoDir(), "events", Json(JsonArray{Json(1)}));
        writeKey(h.demoDir(), "stats", Json(JsonObject{{"plays", Json(3)}}));
        writeKey(h.demoDir(), "hidden", Json(JsonArray{Json("demo-1")}));

        AppController& c = h.start();
        QVERIFY(c.ready);
        QCOMPARE(c.message, kTryAgain); // the disk is fine
        QCOMPARE(c.tracks.size(), 6);
        QCOMPARE(c.mixes.size(), 2);
        // Shows that values loaded before the failure are not rolled back.
        QCOMPARE(c.stats[u"plays"].toInt64(), 3); // before the bad key
        QVERIFY(c.hidden.isEmpty());              // after it
    }

    // A store file that cannot be used, damaged or made by a newer player, is
    // set aside in its folder under the time it was found, and the player
    // starts over from a fresh store: the library comes from the server again
    // (in demo mode the demo is seeded again), and the actions still queued
    // in the old file that can be read go on to the server.
    void aDamagedStoreIsSetAsideAndRebuilt_data() {
        // queueReadable says whether the queued like and hide are expected to reach the server.
        // The demo rows put false because no action is queued for them and the demo branch of the
        // test does not read the flag.
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("queueReadable");
        QTest::newRow("truncated mid-page") << false << "truncated" << true;
        QTest::newRow("garbage over the library") << false << "garbage over the library" << true;
        QTest::newRow("garbage in its place") << false << "garbage" << false;
        QTest::newRow("a newer schema version") << false << "newer version" << true;
        QTest::newRow("demo, truncated") << true << "truncated" << false;
        QTest::newRow("demo, newer schema version") << true << "newer version" << false;
    }
    void aDamagedStoreIsSetAsideAndRebuilt() {
        QFETCH(bool, demo);
        QFETCH(QString, how);
        QFETCH(bool, queueReadable);
        FakeServer server;
        QVERIFY(server.listen());
        server.generateLibrary(60, 2, 3);
        server.token = QStringLiteral("secret-token");
        ControllerHarness h;
        // A fixed clock makes the name of the set-aside file predictable: 07:45:00 UTC gives the
        // suffix 2026-12-17T07-45-00Z, with dashes in place of the colons.
        h.now = [] { return QDateTime(QDate(2026, 12, 17), QTime(7, 45, 0), Qt::UTC); };
        if (!demo)
            h.saveAccount(server.baseUrl(), server.username, server.token);
        // This first start creates and fills the store that is damaged later. Stopping it before
        // the file is touched keeps the controller from writing to it at the same time.
        const QString folder = *h.start().dataDir;
        h.stop();
        // Changes made offline, still queued when the file was damaged.
        QStringList unliked;
        // Picks tracks the server does not yet count as liked, either in the track itself or in
        // its set. A like found there afterwards can then come from the recovered queue alone.
        // Like and hide use two different tracks, so each action is checked by itself.
        for (const Track& t : std::as_const(server.tracks))
            if (!t.liked() && !server.liked.contains(t.id()))
                unliked << t.id();
        const QString liked = unliked.at(0), hidden = unliked.at(1);
        if (!demo) {
            auto store = LocalStore::open(folder);
            for (const routes::QueuedAction& a :
                 {routes::likeTrack(liked, true), routes::hideTrack(hidden, true)})
                await(store->enqueue(a.id, a.method, a.route, a.payload));
            // Closing is awaited so that both actions are in the file before damage() reads its
            // bytes.
            await(store->close());
        }
        damage(folder, how);
        // A failed check in damage() returns from that helper alone. Without this the test would
        // go on with a file that is not damaged as intended.
        if (QTest::currentTestFailed())
            return;
        // Taken after the damage and before the start, to show below that the file is set aside
        // byte for byte, with no attempt to repair it in place.
        const QByteArray damaged = bytesOf(folder + "/library.sqlite");

        AppController& c = h.start();
        QVERIFY(c.ready);
        QCOMPARE(c.message, kStoreSetAside);
        const QString aside = folder + "/library.sqlite.damaged-2026-12-17T07-45-00Z";
        QCOMPARE(bytesOf(aside), damaged);
        if (demo) {
            QCOMPARE(c.tracks.size(), 6);
            QCOMPARE(c.mixes.size(), 2);
        } else {
            QVERIFY(c.online);
            QCOMPARE(ids(c.tracks), ids(server.tracks));
            QCOMPARE(c.mixes.size(), 2);
            // Both actions follow the same flag: when the old queue can be read they arrive at the
            // server, and when it cannot they are lost without blocking the start.
            QCOMPARE(server.liked.contains(liked), queueReadable);
            QCOMPARE(server.hidden.contains(hidden), queueReadable);
            // Nothing may be left waiting in the fresh store: recovered actions have been sent by
            // now, not just copied over.
            QVERIFY(await(c.store->pending()).isEmpty());
        }
        h.stop();
        // The fresh store holds the library and opens as usual.
        QCOMPARE(qsizetype(readKey(folder, "tracks")->toArray().size()),
                 demo ? 6 : server.tracks.size());
        // An empty message means that the rebuilt store is accepted, and that the notice about the
        // old one is not repeated at each start.
        QCOMPARE(h.start().message, QString());
    }

    // Only damage sets a store aside: a file that cannot be opened for
    // another reason stays where it is, and the player says what it says of
    // any failure of the disk.
    void aStoreThatCannotBeOpenedStaysInPlace() {
        // A folder under the store's name makes SQLite fail to open it, whatever rights the test
        // runs with. The start must report the failure, keep the folder, and create no entry with
        // "damaged" in its name.
        ControllerHarness h;
        const QString folder = *h.start().dataDir;
        h.stop();
        QVERIFY(QFile::remove(folder + "/library.sqlite"));
        QVERIFY(QDir().mkpath(folder + "/library.sqlite"));
        AppController& c = h.start();
        QVERIFY(c.ready);
        QCOMPARE(c.message, kFailureText);
        QVERIFY(QFileInfo(folder + "/library.sqlite").isDir());
        QCOMPARE(QDir(folder).entryList({"*damaged*"}, QDir::AllEntries), QStringList());
    }

    // The store of the account signed in last starts loading before the
    // keyring answers. With the token it is the library; without it the
    // player starts in demo mode from its own folder and leaves that store
    // as it was.
    void theLastAccountLoadsOnlyWithItsToken_data() {
        QTest::addColumn<bool>("tokenKept");
        QTest::addColumn<bool>("keyringReachable");
        QTest::newRow("token there") << true << true;
        QTest::newRow("token gone") << false << true;
        QTest::newRow("keyring unreachable") << true << false;
    }
    // No FakeServer runs here, so the account's tracks can come from its stored copy alone. The
    // account store is prepared by one start, then the token or the keyring is taken away before
    // the next.
    void theLastAccountLoadsOnlyWithItsToken() {
        QFETCH(bool, tokenKept);
        QFETCH(bool, keyringReachable);
        ControllerHarness h;
        h.saveAccount(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("anna"),
                      QStringLiteral("secret"));
        QString accountDir;
        {
            AppController& c = h.start();
            QVERIFY(!c.demo);
            accountDir = *c.dataDir;
            // The list is replaced directly and saved by hand. The hidden track then gives the
            // account a second value that demo mode must not show.
            c.tracks = sampleLibrary(3);
            await(c._persistTracks());
            await(c.hideTrack(c.tracks[1]));
        }
        h.stop();
        // The stored text is kept and compared at the end, so a start in either mode that rewrote
        // the account's tracks differently would be noticed.
        const QByteArray stored = readKey(accountDir, "tracks")->dump();
        if (!tokenKept)
            h.secrets().entries.remove(QStringLiteral("token"));
        h.secrets().reachable = keyringReachable;

        AppController& c = h.start();
        QVERIFY(c.ready);
        // Both are needed: with the keyring out of reach, a token that still exists counts as
        // missing.
        const bool signedIn = tokenKept && keyringReachable;
        QCOMPARE(c.demo, !signedIn);
        QCOMPARE(*c.dataDir, signedIn ? accountDir : h.demoDir());
        if (signedIn) {
            QCOMPARE(ids(c.tracks), ids(sampleLibrary(3)));
        } else {
            QCOMPARE(c.tracks.size(), 6);
            QVERIFY(c.tracks[0].demo());
        }
        // Zero in demo mode shows that nothing loaded early from the account's store stays behind
        // in the controller after the switch to the demo.
        QCOMPARE(c.hidden.size(), signedIn ? 1 : 0);
        QVERIFY(!c.suggestions.isEmpty());
        h.stop();
        QCOMPARE(readKey(accountDir, "tracks")->dump(), stored);
    }

    // Play from a media key while the first start still seeds the demo
    // library: it plays once the library is there.
    void playAskedForDuringStartUpPlaysOnceReady() {
        ControllerHarness h;
        AppController& c = h.create();
        // A QCoro task runs at once up to its first suspension, so initialize() has begun when the
        // next line runs. The two checks make sure that start-up is still under way; otherwise the
        // request to play would test nothing special.
        QCoro::Task<> starting = c.initialize();
        QVERIFY(!c.ready);
        QVERIFY(c.tracks.isEmpty());
        c.startTogglePlay();
        // The task can be moved but not copied, so it is handed over. The request made above must
        // be remembered until the library exists, and then start its first track.
        await(std::move(starting));
        QTRY_VERIFY(c.playing);
        QCOMPARE(c.current->id(), c.tracks.first().id());
        h.stop();
    }

    // Without a keyring the player starts in demo mode; it says why only when
    // a server is saved, as then the sign-in was lost.
    void anUnreachableKeyringStartsInDemoMode_data() {
        // The token is present in both rows and cannot be read in either. Just the saved server
        // decides whether the user is told.
        QTest::addColumn<bool>("serverSaved");
        QTest::addColumn<QString>("notice");
        QTest::newRow("server saved")
            << true << QStringLiteral("Не удалось прочитать вход: связка ключей недоступна.");
        QTest::newRow("first start, no server") << false << QString();
    }
    void anUnreachableKeyringStartsInDemoMode() {
        QFETCH(bool, serverSaved);
        QFETCH(QString, notice);
        ControllerHarness h;
        if (serverSaved)
            h.preferences().setValue("server", "https://music.example.com");
        h.secrets().entries.insert("token", "secret");
        h.secrets().reachable = false;
        AppController& c = h.start();
        QVERIFY(c.demo);
        QCOMPARE(c.message, notice);
        QCOMPARE(c.tracks.size(), 6);
        QVERIFY(c.ready);
    }

    // With the settings unreadable, the server is unknown, so the token in the keyring is not
    // enough and demo mode follows. The message reports the failure while the demo library is
    // still seeded in full.
    void unreadablePreferencesStartInDemoMode() {
        ControllerHarness h;
        QVERIFY(QDir().mkpath(h.preferencesFile())); // a folder where the file should be
        h.secrets().entries.insert("token", "secret");
        AppController& c = h.start();
        QVERIFY(c.demo);
        QCOMPARE(c.message, kFailureText);
        QCOMPARE(c.tracks.size(), 6);
    }

    // Seeding goes in order and stops at the first file that fails: demo-0 to demo-2 stay usable
    // in memory, and the tracks after the blocked one are not tried. The track list is not saved,
    // so a partial library does not pass for a complete one in the store.
    void aDemoFileThatCannotBeWrittenEndsSeeding() {
        ControllerHarness h;
        QVERIFY(QDir().mkpath(h.demoDir() + "/demo_3.wav")); // a folder blocks the file
        AppController& c = h.start();
        QVERIFY(c.ready);
        QCOMPARE(c.message, kFailureText);
        QCOMPARE(ids(c.tracks), QStringList({"demo-0", "demo-1", "demo-2"}));
        h.stop();
        QVERIFY(!readKey(h.demoDir(), "tracks").has_value()); // nothing saved
    }

    void aMissingAssetEndsSeeding() {
        ControllerHarness h;
        // The random part of the name makes sure that the folder does not exist. The failure comes
        // at the first file here, so no track is left, in contrast to the blocked file above.
        h.assetDir =
            QDir::tempPath() + "/no-such-folder-" + QUuid::createUuid().toString(QUuid::Id128);
        AppController& c = h.start();
        QVERIFY(c.ready);
        QCOMPARE(c.message, kFailureText);
        QVERIFY(c.tracks.isEmpty());
    }

    void explain_data() {
        QTest::addColumn<int>("kind"); // 0: not HTTP, else HttpError::Kind + 1
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // JSON; empty: no decoded body
        QTest::addColumn<QString>("text");
        // Kinds are shifted by one so that 0 is free to mean an error that is not from HTTP. The
        // test takes the one off again before casting to HttpError::Kind.
        const int status = int(HttpError::Kind::Status) + 1;
        QTest::newRow("not from HTTP") << 0 << 0 << QByteArray() << kFailureText;
        // The status outranks the body: a 401 gives the session text even when the server sends an
        // error text of its own. For the 400 below, that text is shown as it came.
        QTest::newRow("401 with an error text")
            << status << 401 << QByteArray(R"({"error":"bad token"})") << kSessionExpired;
        QTest::newRow("400 with an error text")
            << status << 400 << QByteArray(R"({"error":"Файл слишком большой"})")
            << "Файл слишком большой";
        // The server's text is used when the body is an object whose error is a string. A number,
        // an array or a missing body falls back to the general text instead of failing inside
        // explain().
        QTest::newRow("500 whose error is a number")
            << status << 500 << QByteArray(R"({"error":5})") << kUnreachable;
        QTest::newRow("body not an object")
            << status << 400 << QByteArray(R"(["error"])") << kUnreachable;
        QTest::newRow("text/plain body (not decoded)")
            << status << 400 << QByteArray() << kUnreachable;
        QTest::newRow("no response")
            << int(HttpError::Kind::NoResponse) + 1 << 0 << QByteArray() << kUnreachable;
        QTest::newRow("time-out") << int(HttpError::Kind::TimedOut) + 1 << 0 << QByteArray()
                                  << kUnreachable;
    }
    void explain() {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        std::exception_ptr error;
        if (kind == 0) {
            error = std::make_exception_ptr(StoreError("disk full", SQLITE_FULL));
        } else {
            std::optional<Json> decoded;
            if (!body.isEmpty())
                decoded = Json::parse(body);
            // Status 0 in the table stands for no status and becomes nullopt, as a request without
            // an answer has none.
            error = std::make_exception_ptr(
                HttpError(HttpError::Kind(kind - 1), "failed",
                          status ? std::optional<int>(status) : std::nullopt, decoded));
        }
        QCOMPARE(AppController::explain(error), text);
    }

    // Only a failure of the disk asks to check free space; an answer the
    // player cannot read says so; anything else asks to try again.
    void explainsEachKindOfFailure_data() {
        QTest::addColumn<MakeError>("error");
        QTest::addColumn<QString>("text");
        // Builds a function that makes the error when the row runs. The code is captured by value,
        // since this helper's parameter is gone by then.
        const auto store = [](int code) -> MakeError {
            return [code] { return std::make_exception_ptr(StoreError("failed", code)); };
        };
        QTest::newRow("a full disk") << store(SQLITE_FULL) << kFailureText;
        // This and SQLITE_READONLY_DIRECTORY are extended result codes: the low byte is the
        // general code and the rest the detail. SQLITE_IOERR_WRITE is 778, or 10 + 3 * 256, where
        // 10 is SQLITE_IOERR. Comparing just with the general codes would miss them.
        QTest::newRow("a failed write") << store(SQLITE_IOERR_WRITE) << kFailureText;
        QTest::newRow("a store that cannot be opened") << store(SQLITE_CANTOPEN) << kFailureText;
        QTest::newRow("a read-only store") << store(SQLITE_READONLY_DIRECTORY) << kFailureText;
        QTest::newRow("a busy store") << store(SQLITE_BUSY) << kTryAgain;
        // Code 0 is SQLITE_OK, so this StoreError carries no SQLite failure and must not be taken
        // for a disk problem.
        QTest::newRow("a closed store") << store(0) << kTryAgain;
        QTest::newRow("a folder that cannot be made") << MakeError([] {
            return std::make_exception_ptr(PlatformError("cannot create the folder"));
        }) << kFailureText;
        // Qt wraps an exception in QUnhandledException when it cannot carry it between threads as
        // it is. The cause inside has to be unwrapped, or a failed write would get the general
        // text.
        QTest::newRow("a file that cannot be written, on a worker") << MakeError([] {
            return std::make_exception_ptr(
                QUnhandledException(std::make_exception_ptr(PlatformError("cannot write"))));
        }) << kFailureText;
        QTest::newRow("an unreachable keyring") << MakeError([] {
            return std::make_exception_ptr(
                KeyringError(KeyringError::Operation::Read, "no Secret Service"));
        }) << QStringLiteral("Не удалось прочитать вход: связка ключей недоступна.");
        // Takes the exception from the real HttpResponse::expect instead of making one by hand, so
        // the test follows whatever type that call throws. If nothing is thrown, the null pointer
        // returned is caught by QVERIFY(failure) in the test.
        const auto expecting = [](std::optional<Json> body) -> MakeError {
            return [body] {
                HttpResponse answer;
                answer.json = body;
                try {
                    (void)answer.expect(Json::Type::Object);
                } catch (...) {
                    return std::current_exception();
                }
                return std::exception_ptr();
            };
        };
        QTest::newRow("an answer of another shape")
            << expecting(Json(JsonArray{})) << kNotUnderstood;
        QTest::newRow("an answer that is not JSON") << expecting(std::nullopt) << kNotUnderstood;
        // The id is a number where the record needs a string, so Track::fromServer refuses it.
        // Data of the wrong shape gets the same text as an answer of the wrong shape.
        QTest::newRow("a record that does not fit") << MakeError([] {
            try {
                (void)Track::fromServer(Json(JsonObject{{"id", Json(1)}}));
            } catch (...) {
                return std::current_exception();
            }
            return std::exception_ptr();
        }) << kNotUnderstood;
        QTest::newRow("a programming error")
            << MakeError([] { return std::make_exception_ptr(std::logic_error("oops")); })
            << kTryAgain;
        // An int is not derived from std::exception, so explain() needs a handler for anything at
        // all; a catch of std::exception would let this one through.
        QTest::newRow("not an exception")
            << MakeError([] { return std::make_exception_ptr(5); }) << kTryAgain;
    }
    void explainsEachKindOfFailure() {
        QFETCH(MakeError, error);
        QFETCH(QString, text);
        const std::exception_ptr failure = error();
        // Guards the rows that provoke their error: had the call not thrown, there would be
        // nothing to explain.
        QVERIFY(failure);
        QCOMPARE(AppController::explain(failure), text);
    }

    // Loads ask for freed memory to go back to the system a little later. A
    // request made while one is pending or running joins it, so that no two
    // walks of the heaps run at once (the first two at once raced in setting
    // up glibc's heap under the address sanitizer, whose allocator leaves it
    // unused until then).
    void freedMemoryGoesBackOneReleaseAtATime() {
        using namespace std::chrono_literals;
        // (Waited for with qWaitFor, which does not call it again once it
        // has scheduled one.)
        QVERIFY(QTest::qWaitFor([] { return releaseFreedMemorySoon(20ms); }));
        // True means that the call scheduled a release, false that it joined one already there.
        // The wait above is needed because earlier tests may have left a request pending. A
        // shorter delay, as in the next line, does not make a second one either.
        QVERIFY(!releaseFreedMemorySoon(20ms));
        QVERIFY(!releaseFreedMemorySoon(0ms));
        // Can succeed once the release scheduled above has finished, which shows that the pending
        // mark is cleared and later requests are accepted again.
        QVERIFY(QTest::qWaitFor([] { return releaseFreedMemorySoon(0ms); }));
    }

    // The banner shows the latest notice until 8 s after it.
    void aSecondNoticeRestartsTheEightSeconds() {
        // The second notice comes at about 3 s, so it is due to vanish at about 11 s. At 9 s a
        // timer left over from the first notice would already have cleared it, at 8 s.
        ControllerHarness h;
        AppController& c = h.start();
        QElapsedTimer clock;
        clock.start();
        c.notice("первое");
        QTest::qWait(3000);
        c.notice("второе");
        const qint64 second = clock.elapsed();
        QTest::qWait(6000); // 9 s after the first notice
        QCOMPARE(c.message, QStringLiteral("второе"));
        // Some 2 s remain at this point, so 4 s leaves room for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(c.message.isEmpty(), 4000);
        // The lower bound stops the text from vanishing early. It sits 10 ms under the full 8 s to
        // allow for the rounding of timers and clocks.
        QVERIFY(clock.elapsed() - second >= 7990);
        c.notice("");
        QCOMPARE(c.message, QString());
    }

    void theTickerCountsOnlyWhatIsHeard_data() {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("buffering");
        QTest::addColumn<bool>("hasCurrent");
        QTest::addColumn<bool>("hasEvent");
        QTest::addColumn<bool>("switching");
        QTest::addColumn<double>("listened");
        QTest::addColumn<int>("ticks");
        // The first row meets each condition for counting, and every later row changes one of
        // them. A tick still counts in `ticks` when nothing is heard, except during an account
        // switch, when the tick does nothing at all.
        QTest::newRow("playing") << true << false << true << true << false << 1.0 << 1;
        QTest::newRow("paused") << false << false << true << true << false << 0.0 << 1;
        QTest::newRow("buffering") << true << true << true << true << false << 0.0 << 1;
        QTest::newRow("no current track") << true << false << false << true << false << 0.0 << 1;
        QTest::newRow("no open event") << true << false << true << false << false << 0.0 << 1;
        QTest::newRow("switching account") << true << false << true << true << true << 0.0 << 0;
    }
    void theTickerCountsOnlyWhatIsHeard() {
        QFETCH(bool, playing);
        QFETCH(bool, buffering);
        QFETCH(bool, hasCurrent);
        QFETCH(bool, hasEvent);
        QFETCH(bool, switching);
        QFETCH(double, listened);
        QFETCH(int, ticks);
        ControllerHarness h;
        AppController& c = h.start();
        // The real timer is stopped and the counters are cleared, so that the single tick() below
        // is the one thing that can change them.
        c.ticker.stop();
        c.ticks = 0;
        c.listened = 0;
        c.playing = playing;
        c.buffering = buffering;
        if (hasCurrent)
            c.current = c.tracks[0];
        if (hasEvent)
            c.eventId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        c.switchingAccount = switching;
        c.tick();
        QCOMPARE(c.listened, listened);
        QCOMPARE(c.ticks, ticks);
    }

    // Every 30 ticks the playing track's event is written to the store; demo
    // tracks are never queued for a server.
    void theThirtiethTickCheckpoints() {
        ControllerHarness h;
        AppController& c = h.start();
        c.ticker.stop();
        c.current = c.tracks[0];
        // The id and the start time are fixed because the event is compared below as literal JSON.
        // The 250 ms show that the time is written with its milliseconds.
        c.eventId = QStringLiteral("6f1c8a56-3b0e-4c8e-9d57-1c2e3f4a5b6c");
        c.playedAt = QDateTime(QDate(2026, 12, 1), QTime(10, 0, 0, 250), Qt::UTC);
        c.playing = true;
        // After 29 ticks nothing may have been written; the next one brings the count to 30 and
        // triggers the write. This pins the limit from both sides.
        for (int i = 0; i < 29; ++i)
            c.tick();
        QVERIFY(c.events.empty());
        c.tick();
        QCOMPARE(c.listened, 30.0);
        // The write finishes asynchronously after tick() returns, so the test waits for the
        // record.
        QTRY_COMPARE(c.events.size(), std::size_t(1));
        const Json event = c.events[*c.eventId];
        // The comparison is of text, so the order of the keys and the form 30.0 for a whole number
        // of seconds are part of what is checked.
        QCOMPARE(event.dump(),
                 QByteArray(R"({"id":"6f1c8a56-3b0e-4c8e-9d57-1c2e3f4a5b6c",)"
                            R"("track_id":"demo-0","listened_seconds":30.0,)"
                            R"("skipped":false,"played_at":"2026-12-01T10:00:00.250Z"})"));
        QVERIFY(await(c.store->pending()).isEmpty());
        QTRY_COMPARE(readKey(h.demoDir(), "events")->toObject().size(), std::size_t(1));
    }

    // The player's signals are emitted by hand, so the conversions are tested without playing a
    // file.
    void playerStreamsReachTheFields() {
        ControllerHarness h;
        AppController& c = h.start();
        MpvPlayer* player = c.audio->player();
        Q_EMIT player->positionChanged(1234567);
        Q_EMIT player->durationChanged(24000999);
        Q_EMIT player->bufferingChanged(true);
        // Microseconds are cut to whole milliseconds and then given in seconds: 1234567 becomes
        // 1234 ms and 1.234, and 24000999 becomes 24.0. Rounding would give 1.235 and 24.001.
        QCOMPARE(c.position, 1.234);
        QCOMPARE(c.duration, 24.0);
        QVERIFY(c.buffering);
        // An empty error text is no failure and shows no notice. For a real one the player's own
        // words are replaced by a text for the user.
        Q_EMIT player->errorOccurred("");
        QCOMPARE(c.message, QString());
        Q_EMIT player->errorOccurred("file: cannot open");
        QCOMPARE(c.message,
                 QStringLiteral("Не удалось воспроизвести трек. Проверь файл и подключение."));
        // After dispose the player no longer reaches the controller.
        await(c.dispose());
        Q_EMIT player->positionChanged(9000000);
        // The old value, and not 9.0, shows that the signal emitted after dispose() was ignored.
        QCOMPARE(c.position, 1.234);
    }

    void qmlReachesOnlyABoundController() {
        controllerProvider::registerTypes();
        // The probe copies one property of the singleton into a plain object, so C++ can read what
        // QML sees.
        const QByteArray source = "import QtQml\nimport Tavune.Core\nQtObject { property bool "
                                  "ready: Controller.ready }\n";
        {
            // Unbinding first makes this part independent of any earlier binding. The engine lives
            // in its own block because QML creates a singleton once per engine, so the bound case
            // needs a fresh one.
            controllerProvider::unbind();
            QQmlEngine engine;
            QQmlComponent component(&engine);
            component.setData(source, QUrl("qrc:/probe.qml"));
            // Must be set before the component is created, as the warning comes during creation.
            // QTest also fails the test if the announced message does not appear.
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(".*Override controller at startup.*"));
            std::unique_ptr<QObject> object(component.create());
            // Both outcomes are accepted: no object at all, or one whose property stayed false.
            // What matters is that an unbound controller does not read as ready.
            QVERIFY(!object || !object->property("ready").toBool());
        }
        ControllerHarness h;
        AppController& c = h.start();
        // Bound before the new engine evaluates the probe, so the singleton finds the controller
        // when QML first asks for it.
        controllerProvider::bind(&c);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(source, QUrl("qrc:/probe.qml"));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QVERIFY(object->property("ready").toBool());
        // The binding is not tied to this test's scope while the controller belongs to the
        // harness, so it is released before the harness goes away.
        controllerProvider::unbind();
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc file included after it is
// required because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
