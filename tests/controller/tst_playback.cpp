/*
 * Plays generated WAV files through AppController and the audio engine and checks what comes out:
 * the current track, the queue, notices, listening events and emitted signals. One controller,
 * started in initTestCase, is shared by the tests, so init puts its library, queue, modes and
 * message back before each data row and cleanup stops the sound after it. Tests write controller
 * fields directly to set up a case, start requests and wait with await, and poll with QTRY macros
 * where the player reports later. A few tests also restore volume, speed or timers themselves,
 * because init does not cover those.
 */
#include "support/await.h"
#include "support/controllerharness.h"
#include "support/wav.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Compared with the controller's message as exact text, so the two have to be reworded together.
const QString kOffline = QStringLiteral("Скачай этот трек заранее, чтобы слушать офлайн.");

// The id doubles as the title, and the path and duration are taken as given: nothing here checks
// that the file exists, which lets a test describe a missing one.
Track localTrack(const QString& id, const QString& path, double seconds) {
    Track::Fields f;
    f.id = id;
    f.title = id;
    f.artist = QStringLiteral("Artist");
    f.format = QStringLiteral("WAV");
    f.durationSeconds = seconds;
    f.localPath = path;
    return Track(std::move(f));
}

// Reduces tracks to ids in list order, so queue comparisons cover order and duplicates but ignore
// the other fields.
QStringList ids(const QList<Track>& tracks) {
    QStringList out;
    for (const Track& t : tracks)
        out << t.id();
    return out;
}

// Every signal the controller emits from now on, by name.
class Heard {
public:
    // Counting starts at construction. Changes still waiting to be announced would be heard too,
    // so tests call notify or wait for playback to settle before creating one.
    explicit Heard(AppController* c) {
        const QMetaObject* type = c->metaObject();
        // Starting at methodOffset leaves out what QObject declares, such as destroyed and
        // objectNameChanged.
        for (int i = type->methodOffset(); i < type->methodCount(); ++i)
            // storeReleased tells the controller's own waiters that a store
            // use ended (the playing state is saved every few seconds); no
            // binding hears it.
            if (const QMetaMethod m = type->method(i);
                m.methodType() == QMetaMethod::Signal && m.name() != "storeReleased")
                m_spies.emplace_back(QString::fromLatin1(m.name()),
                                     std::make_unique<QSignalSpy>(c, m));
    }
    // In alphabetical order.
    [[nodiscard]] QStringList names() const {
        // A signal is listed once however often it fired. The sorting means that expected lists
        // have to be written alphabetically too.
        QStringList out;
        for (const auto& [name, spy] : m_spies)
            if (!spy->isEmpty())
                out << name;
        out.sort();
        return out;
    }

private:
    // QSignalSpy can be neither copied nor moved, so each sits behind a pointer that the vector
    // can move when it grows.
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> m_spies;
};

using Change = std::function<void(AppController*)>;

} // namespace

// Lets QTest hold a Change in a data column. The macro has to stand at global scope, hence after
// the unnamed namespace.
Q_DECLARE_METATYPE(Change)

// Playback through the controller with real libmpv on the null output.
// Tracks: "long-<n>" play for 30 s, "short-<n>" end after 1.5 s.
class TestPlayback : public QObject {
    Q_OBJECT

    ControllerHarness m_harness;
    // Holds the generated files and deletes them with the test object, so the paths in m_long and
    // m_short stay valid through every test.
    QTemporaryDir m_media;
    // Borrowed from m_harness, which owns the controller; null until initTestCase has run.
    AppController* c = nullptr;
    QList<Track> m_long;
    QList<Track> m_short;

    // Empty when the audio describes no track, so callers need no check of their own.
    QString nowPlayingId() const {
        const auto& now = c->audio->nowPlaying();
        return now ? now->id : QString();
    }
    // Waits for the request and checks that the track became current. Without a list, a queue that
    // holds the track is kept; otherwise the track becomes the whole queue. A failed QCOMPARE
    // returns only from this helper: the failure is recorded, but the calling test carries on.
    void play(const Track& t, std::optional<QList<Track>> from = std::nullopt) {
        await(c->playTrack(t, std::move(from)));
        QCOMPARE(c->current->id(), t.id());
    }
    // Asks the player itself rather than c->playing, so a test can tell that the engine really
    // runs or has stopped.
    bool playerPlaying() const { return c->audio->player()->state().playing; }

private Q_SLOTS:
    void initTestCase() {
        for (int i = 0; i < 4; ++i) {
            const QString longPath = m_media.filePath(QStringLiteral("long-%1.wav").arg(i));
            const QString shortPath = m_media.filePath(QStringLiteral("short-%1.wav").arg(i));
            // The last argument gives each file a different tone: 330, 385, 440 and 495 for the
            // long files, 440, 495, 550 and 605 for the short ones.
            QVERIFY(writeSineWav(longPath, 30, 44100, 1, 330 + 55 * i));
            QVERIFY(writeSineWav(shortPath, 1.5, 44100, 1, 440 + 55 * i));
            m_long << localTrack(QStringLiteral("long-%1").arg(i), longPath, 30);
            m_short << localTrack(QStringLiteral("short-%1").arg(i), shortPath, 1.5);
        }
        c = &m_harness.start();
        // Stopped so that its ticks do not come between a test's own steps.
        c->ticker.stop();
    }

    void init() {
        // The order matters to tests that index the library: tracks[0] to tracks[3] are the long
        // ones, followed by the short ones.
        c->tracks = m_long + m_short;
        c->queue.clear();
        c->shuffle = false;
        c->repeatMode = AppController::RepeatMode::Off;
        c->message.clear();
        // The engine takes them again at the next open.
        c->gapless = true;
        // Needed because the signal tests leave levelling at Album and gapless off in their rows.
        c->levelling = MpvPlayer::Levelling::Track;
        // The fields above were written without setters; this announces the differences now, so
        // they do not surface in the middle of a test.
        c->notify();
    }

    // Also runs after a failed test, so a track left playing does not sound on into the next one.
    void cleanup() { await(c->audio->stop()); }

    // The three requests are started back to back and awaited only afterwards, so the later ones
    // overtake the earlier ones while those are still under way.
    void onlyTheLastOfThreeQuickRequestsPlays() {
        QStringList opened;
        connect(c->audio, &TavuneAudio::nowPlayingChanged, this, [&] {
            // The same track can be described more than once, so only its first appearance is
            // recorded.
            if (!opened.contains(nowPlayingId()))
                opened << nowPlayingId();
        });
        auto a = c->playTrack(m_long[0]);
        auto b = c->playTrack(m_long[1]);
        auto last = c->playTrack(m_long[2]);
        await(std::move(a));
        await(std::move(b));
        await(std::move(last));
        // The lambda refers to the local list while its context is the test object, which lives
        // on; the connection has to go before this function returns.
        disconnect(c->audio, &TavuneAudio::nowPlayingChanged, this, nullptr);
        // Only the middle request is ruled out. Whether long-0 was briefly described depends on
        // how far it got before being overtaken, so nothing is claimed about it.
        QVERIFY(!opened.contains("long-1"));
        QCOMPARE(opened.last(), QStringLiteral("long-2"));
        QCOMPARE(c->current->id(), QStringLiteral("long-2"));
        QTRY_VERIFY(!c->buffering);
        QVERIFY(c->eventId.has_value());
        QTRY_VERIFY(c->playing);
        QTRY_VERIFY(c->position > 0);
    }

    void theQueue_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("fromKind"); // 0 absent, 1 given, 2 empty
        QTest::addColumn<QStringList>("after");
        // Absent and empty are different requests. Absent keeps the queue if the track is in it
        // and otherwise makes a queue of just that track; a given list replaces the queue; an
        // empty list leaves it empty even though a track plays.
        QTest::newRow("absent, track in queue")
            << QStringList{"long-1", "long-0"} << 0 << QStringList{"long-1", "long-0"};
        QTest::newRow("absent, track not in queue")
            << QStringList{"long-1"} << 0 << QStringList{"long-0"};
        QTest::newRow("given") << QStringList{"long-1"} << 1 << QStringList{"long-3", "long-2"};
        QTest::newRow("empty") << QStringList{"long-1"} << 2 << QStringList{};
    }
    void theQueue() {
        QFETCH(QStringList, before);
        QFETCH(int, fromKind);
        QFETCH(QStringList, after);
        // The last character is the index: "long-1" gives 1 and so m_long[1]. This works for
        // single digits only.
        for (const QString& id : before)
            c->queue << m_long[id.back().digitValue()];
        // Stays without a value for kind 0, which is how playTrack sees that no list was given.
        std::optional<QList<Track>> from;
        if (fromKind == 1)
            from = QList<Track>{m_long[3], m_long[2]};
        if (fromKind == 2)
            from = QList<Track>{};
        play(m_long[0], from);
        QCOMPARE(ids(c->queue), after);
    }

    void nextAndPrevious() {
        // The queue is long-0 to long-3, so three nexts reach long-3 and the fourth wraps to
        // long-0.
        play(m_long[0], m_long);
        await(c->next());
        QCOMPARE(c->current->id(), QStringLiteral("long-1"));
        await(c->next());
        await(c->next());
        QCOMPARE(c->current->id(), QStringLiteral("long-3"));
        await(c->next()); // a manual next on the last entry wraps
        QCOMPARE(c->current->id(), QStringLiteral("long-0"));

        await(c->next());
        // Paused so that the player's reports do not replace the position written by hand below.
        await(c->audio->pause());
        QTRY_VERIFY(!c->playing);
        // The limit is three seconds: at 3.1 previous stays on long-1, while at exactly 3.0 it
        // goes back to long-0.
        c->position = 3.1; // restarts the current track
        await(c->previous());
        QCOMPARE(c->current->id(), QStringLiteral("long-1"));
        c->position = 3.0; // goes back one entry
        await(c->previous());
        QCOMPARE(c->current->id(), QStringLiteral("long-0"));
        c->position = 0; // the first entry starts anew
        // The track id is the same before and after, so only a new event id can show that the
        // track was started again.
        const QString firstEvent = *c->eventId;
        await(c->previous());
        QCOMPARE(c->current->id(), QStringLiteral("long-0"));
        QVERIFY(*c->eventId != firstEvent);
    }

    // What the end of the last entry does in each repeat mode.
    void theEndOfTheQueue_data() {
        using Repeat = AppController::RepeatMode;
        QTest::addColumn<Repeat>("repeat");
        // One of three phrases which the test compares as text; one it does not recognise would be
        // treated as the repeated track.
        QTest::addColumn<QString>("then");
        QTest::newRow("no repeat: pauses at the end") << Repeat::Off << "short-1 paused";
        QTest::newRow("repeat the queue: starts it again") << Repeat::All << "short-0";
        QTest::newRow("repeat the track: plays it again") << Repeat::One << "short-1 again";
    }
    void theEndOfTheQueue() {
        QFETCH(AppController::RepeatMode, repeat);
        QFETCH(QString, then);
        c->repeatMode = repeat;
        // Starts on the second of two entries, so the first natural end is already the end of the
        // queue.
        play(m_short[1], {{m_short[0], m_short[1]}});
        const QString firstEvent = *c->eventId;
        // Either sign will do: without repeat the player stays completed, while in the repeat
        // modes a new event may begin before the completed state is ever seen.
        QTRY_VERIFY_WITH_TIMEOUT(c->audio->player()->state().completed || *c->eventId != firstEvent,
                                 8000);
        if (then == "short-1 paused") {
            QTRY_VERIFY(!playerPlaying());
            QCOMPARE(c->current->id(), QStringLiteral("short-1"));
            // The same event id shows that the track stopped rather than started over.
            QCOMPARE(*c->eventId, firstEvent);
        } else if (then == "short-0") {
            QTRY_COMPARE(c->current->id(), QStringLiteral("short-0"));
        } else {
            QTRY_VERIFY(*c->eventId != firstEvent);
            QCOMPARE(c->current->id(), QStringLiteral("short-1"));
        }
    }

    void repeatTrackIgnoresAManualNext() {
        c->repeatMode = AppController::RepeatMode::One;
        // Repeating the track governs natural ends only, so a manual next from long-0 still moves
        // on to long-1.
        play(m_long[0], m_long);
        await(c->next());
        QCOMPARE(c->current->id(), QStringLiteral("long-1"));
    }

    void shuffleNeverPicksTheCurrentTrack() {
        c->shuffle = true;
        play(m_long[0], m_long);
        QSet<QString> seen;
        for (int i = 0; i < 12; ++i) {
            const QString before = c->current->id();
            // The argument marks a natural end: true for i = 0, 3, 6 and 9, and false for the
            // eight manual nexts.
            await(c->next(i % 3 == 0)); // natural ends too: shuffle never ends the queue
            QVERIFY(c->current->id() != before);
            seen.insert(c->current->id());
        }
        // Cannot fail by chance: neighbouring picks differ, so the first two steps already give
        // two ids.
        QVERIFY(seen.size() >= 2);
        // A queue of one: the sequential rules (a manual next restarts it).
        play(m_long[2], {{m_long[2]}});
        const QString event = *c->eventId;
        await(c->next());
        QCOMPARE(c->current->id(), QStringLiteral("long-2"));
        QVERIFY(*c->eventId != event);
    }

    // Edits of the queue while long-1 plays in long-0..long-3, then what
    // follows at the end of the track, and after that.
    void editingTheQueue_data() {
        using Repeat = AppController::RepeatMode;
        // Each edit is a word with its arguments: next, add and tap take a track id, remove takes
        // an index, move takes two indexes, and clear takes nothing.
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<bool>("shuffle");
        QTest::addColumn<Repeat>("repeat");
        QTest::addColumn<QString>("playing");
        QTest::addColumn<QStringList>("queue");
        QTest::addColumn<QString>("following");  // "" when the queue ends
        QTest::addColumn<QString>("afterwards"); // "*" for a random pick
        const auto row = [](const char* name, QStringList edits, QStringList queue,
                            QString following, QString afterwards, bool shuffle = false,
                            Repeat repeat = Repeat::Off, QString playing = "long-1") {
            // The values go in the order of the addColumn calls, which is not the order of the
            // lambda's parameters.
            QTest::newRow(name) << edits << shuffle << repeat << playing << queue << following
                                << afterwards;
        };
        // The entry is moved rather than copied: long-3 leaves the end and lands right behind the
        // playing long-1, so the queue keeps its length.
        row("play next: a later entry", {"next long-3"}, {"long-0", "long-1", "long-3", "long-2"},
            "long-3", "long-2");
        row("play next: an earlier entry", {"next long-0"},
            {"long-1", "long-0", "long-2", "long-3"}, "long-0", "long-2");
        // The second track goes behind the first one put next, not in front of it. short-0 comes
        // from outside the queue, which therefore grows to five.
        row("play next twice: in the order put", {"next long-3", "next short-0"},
            {"long-0", "long-1", "long-3", "short-0", "long-2"}, "long-3", "short-0");
        row("add: a track from elsewhere", {"add short-1"},
            {"long-0", "long-1", "long-2", "long-3", "short-1"}, "long-2", "long-3");
        row("add: an entry moves to the end", {"add long-2"},
            {"long-0", "long-1", "long-3", "long-2"}, "long-3", "long-2");
        // None of the three edits has an effect, since long-1 is playing and index 1 is its own
        // place.
        row("the playing track keeps its place", {"next long-1", "add long-1", "remove 1"},
            {"long-0", "long-1", "long-2", "long-3"}, "long-2", "long-3");
        row("remove", {"remove 2"}, {"long-0", "long-1", "long-3"}, "long-3", "");
        // The second number is the index the entry has after the move: long-0 goes from 0 to 3 and
        // the others shift up by one.
        row("move down past the playing track", {"move 0 3"},
            {"long-1", "long-2", "long-3", "long-0"}, "long-2", "long-3");
        row("move up", {"move 3 2"}, {"long-0", "long-1", "long-3", "long-2"}, "long-3", "long-2");
        // Clearing keeps the playing track, so the queue is never left without it; with no repeat
        // nothing follows.
        row("clear, no repeat: the queue ends", {"clear"}, {"long-1"}, "", "");
        row("clear, repeat the queue: the track again", {"clear"}, {"long-1"}, "long-1", "long-1",
            false, Repeat::All);
        // Starts on long-3 so that the added short-0 is the last entry, and the step after it
        // wraps to long-0.
        row("repeat the queue wraps past an added track", {"add short-0"},
            {"long-0", "long-1", "long-2", "long-3", "short-0"}, "short-0", "long-0", false,
            Repeat::All, "long-3");
        row("repeat the track stays on it", {"next long-3"},
            {"long-0", "long-1", "long-3", "long-2"}, "long-1", "long-1", false, Repeat::One);
        // The first edit gives long-0, long-1, short-2, long-2, long-3; the second takes long-0
        // from the front and puts it behind short-2. Both are played in that order before shuffle
        // picks at random.
        row("shuffle plays what was put next first", {"next short-2", "next long-0"},
            {"long-1", "short-2", "long-0", "long-2", "long-3"}, "short-2", "long-0", true);
        // A tap on a row of the queue plays it with the queue as it is.
        row("shuffle keeps what was put next over a tap in the queue",
            {"next short-2", "tap long-3"}, {"long-0", "long-1", "short-2", "long-2", "long-3"},
            "short-2", "*", true);
    }
    void editingTheQueue() {
        QFETCH(QStringList, edits);
        QFETCH(bool, shuffle);
        QFETCH(AppController::RepeatMode, repeat);
        QFETCH(QString, playing);
        QFETCH(QStringList, queue);
        QFETCH(QString, following);
        QFETCH(QString, afterwards);
        // The result is used unchecked, so ids in the rows have to be in the library that init
        // sets up.
        const auto track = [&](const QString& id) { return *c->trackById(id); };
        c->shuffle = shuffle;
        c->repeatMode = repeat;
        play(track(playing), m_long);
        // The first word picks the call: "move 0 3" becomes moveInQueue(0, 3). Whatever matches no
        // branch ends up at clearQueue.
        for (const QString& edit : edits) {
            const QStringList words = edit.split(' ');
            if (words[0] == "next")
                c->playNext(track(words[1]));
            else if (words[0] == "add")
                c->addToQueue(track(words[1]));
            else if (words[0] == "remove")
                c->removeFromQueue(words[1].toInt());
            else if (words[0] == "move")
                c->moveInQueue(words[1].toInt(), words[2].toInt());
            else if (words[0] == "tap")
                play(track(words[1]), c->queue);
            else
                c->clearQueue();
        }
        QCOMPARE(ids(c->queue), queue);
        // A tap changes the current track, so the expected one becomes the id in the edit, long-3
        // in that row.
        if (edits.last().startsWith("tap"))
            playing = edits.last().split(' ').last();
        QCOMPARE(c->current->id(), playing);
        // Asks what a natural end would lead to without going there; an empty id means the queue
        // ends.
        const auto follows = [&] {
            const std::optional<Track> t = c->followingTrack(true);
            return t ? t->id() : QString();
        };
        QCOMPARE(follows(), following);
        // The engine was given the new following track to go on with.
        if (!following.isEmpty())
            QTRY_VERIFY(std::any_of(c->handedNext.cbegin(), c->handedNext.cend(),
                                    [&](const Track& t) { return t.id() == following; }));
        // With nothing to follow there is no step to take, so the row ends here.
        if (following.isEmpty())
            return;
        // Takes the step as a natural end would; it has to reach the announced track and leave the
        // queue's order alone.
        await(c->next(true));
        QCOMPARE(c->current->id(), following);
        QCOMPARE(ids(c->queue), queue);
        // A random pick cannot be predicted, so "*" leaves it unchecked.
        if (afterwards != u"*")
            QCOMPARE(follows(), afterwards);
    }

    void anEmptyQueueMakesNextDoNothing() {
        // The empty list leaves long-0 playing with no queue around it. An unchanged event id
        // shows that neither kind of next restarted it.
        play(m_long[0], QList<Track>{});
        const QString event = *c->eventId;
        await(c->next());
        await(c->next(true));
        QCOMPARE(*c->eventId, event);
    }

    void withoutACopyOfflineTheRequestIsRefused() {
        play(m_long[0]);
        // A copy of long-3 under its own id and without a local path, so the missing file is what
        // makes the request fail.
        Track::Fields f = m_long[3].fields();
        f.id = "stream-only";
        f.localPath.reset();
        const Track streamOnly(f);
        c->tracks << streamOnly;
        // Created once long-0 plays, so it counts only what the refused request causes; the
        // refusal must leave long-0 sounding.
        QSignalSpy opened(c->audio, &TavuneAudio::nowPlayingChanged);
        await(c->playTrack(streamOnly));
        QCOMPARE(c->message, kOffline);
        QCOMPARE(c->current->id(), QStringLiteral("long-0"));
        QCOMPARE(opened.count(), 0);
        QVERIFY(playerPlaying());
    }

    void aFileThatCannotBePlayedGivesTheNotice() {
        // The track has a local path, but no file was ever written there, so the notice is the one
        // for failed playback and not kOffline.
        const Track missing = localTrack("missing", m_media.filePath("missing.wav"), 10);
        // Called directly because play would also insist on the track becoming current.
        await(c->playTrack(missing));
        QTRY_COMPARE(c->message,
                     QStringLiteral("Не удалось воспроизвести трек. Проверь файл и подключение."));
        // The player's own reports of the failed load arrive after the request
        // ended; they settle on "not buffering".
        QTRY_VERIFY(!c->buffering);
    }

    // The event of a track left with more than two seconds to go is skipped.
    void theSkippedFlag_data() {
        QTest::addColumn<double>("position");
        QTest::addColumn<bool>("skipped");
        // With a duration of 30, position 28.0 leaves exactly 2.0 seconds and does not count as
        // skipped, while 27.9 leaves 2.1 and does.
        QTest::newRow("exactly two seconds left") << 28.0 << false;
        QTest::newRow("a bit more than two") << 27.9 << true;
        QTest::newRow("at the end") << 30.0 << false;
    }
    void theSkippedFlag() {
        QFETCH(double, position);
        QFETCH(bool, skipped);
        // Stopped first so that the player does not touch the half-played long-0 made up below by
        // hand.
        await(c->audio->stop());
        c->current = m_long[0];
        c->eventId = QStringLiteral("00000000-0000-4000-8000-000000000001");
        c->playedAt = QDateTime::currentDateTimeUtc();
        // Enough listening for the event to be kept when the next track starts.
        c->listened = 12;
        c->position = position;
        c->duration = 30;
        // Starting another track is what closes the made-up event and stores it under its id. The
        // rows share that id, so each reads the result of its own write.
        play(m_long[1]);
        QCOMPARE(c->events[u"00000000-0000-4000-8000-000000000001"][u"skipped"].toBool(), skipped);
    }

    void seekRoundsAndClamps_data() {
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("expected");
        // The target is held between 0 and the track's 30 seconds: -5 becomes 0 and 99 becomes 30.
        QTest::newRow("negative") << -5.0 << 0.0;
        QTest::newRow("rounded to the millisecond") << 12.3456 << 12.346;
        QTest::newRow("beyond the end") << 99.0 << 30.0;
    }
    void seekRoundsAndClamps() {
        QFETCH(double, target);
        QFETCH(double, expected);
        play(m_long[0]);
        QTRY_VERIFY(c->position > 0); // loaded
        // A playing track would move past the target before the comparison.
        await(c->audio->pause());
        await(c->seek(target));
        QTRY_COMPARE(c->position, expected);
    }

    void togglePlayPausesAndResumes() {
        // init leaves the current track alone, so it is cleared here; with an empty library as
        // well, togglePlay has nothing to choose.
        c->current.reset();
        c->tracks.clear();
        await(c->togglePlay()); // nothing to play
        QVERIFY(!c->current);

        c->tracks = m_long;
        await(c->togglePlay()); // the whole library becomes the queue
        QCOMPARE(c->current->id(), QStringLiteral("long-0"));
        QCOMPARE(ids(c->queue), ids(m_long));
        QTRY_VERIFY(c->playing);
        await(c->togglePlay());
        QTRY_VERIFY(!c->playing);
        await(c->togglePlay());
        QTRY_VERIFY(c->playing);
    }

    void equaliserPresets_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("bass") << "Бас";
        QTest::newRow("off") << "Выключен";
        // No failure is shown for such a name either: the preset keeps the text and the message
        // stays empty.
        QTest::newRow("unknown name clears and is kept") << "Рок";
    }
    void equaliserPresets() {
        QFETCH(QString, name);
        play(m_long[0]);
        await(c->setEq(name));
        QCOMPARE(c->eqPreset, name);
        QCOMPARE(c->message, QString());
    }

    void volumeAndSpeedCarryOver() {
        // Set before the track opens, to show that a newly opened one takes both values over.
        await(c->setVolume(0.5));
        await(c->setSpeed(1.25));
        play(m_long[1]);
        // The controller counts volume from 0 to 1 and the player in percent, so 0.5 arrives as
        // 50.
        QCOMPARE(c->audio->player()->state().volume, 50.0);
        QCOMPARE(c->audio->player()->state().rate, 1.25);
        // init resets neither speed nor volume, so both are put back here for the tests that
        // follow.
        await(c->setSpeed(1.0));
        await(c->setVolume(0.75));
    }

    // Each change tells the listeners of what it changed, and no others.
    void eachChangeIsAnnouncedByItsOwnSignals_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("announced");
        QTest::newRow("nothing") << Change([](AppController* c) { c->notify(); }) << QStringList();
        QTest::newRow("shuffle") << Change([](AppController* c) { c->toggleShuffle(); })
                                 << QStringList{"shuffleChanged"};
        QTest::newRow("repeat") << Change([](AppController* c) { c->cycleRepeat(); })
                                << QStringList{"repeatModeChanged"};
        QTest::newRow("volume") << Change([](AppController* c) { await(c->setVolume(0.5)); })
                                << QStringList{"volumeChanged"};
        QTest::newRow("levelling")
            << Change([](AppController* c) { await(c->setLevelling(MpvPlayer::Levelling::Album)); })
            << QStringList{"levellingChanged"};
        QTest::newRow("gapless") << Change([](AppController* c) { await(c->setGapless(false)); })
                                 << QStringList{"gaplessChanged"};
        QTest::newRow("sleep timer")
            << Change([](AppController* c) { c->sleep(30); }) << QStringList{"sleepAtTextChanged"};
        // init has emptied the queue, so filling it from the library is a real change; the field
        // is written directly and notify finds the difference.
        QTest::newRow("the queue") << Change([](AppController* c) {
            c->queue = c->tracks;
            c->notify();
        }) << QStringList{"queueChanged"};
        // Replaces one track with a retitled copy. The number of tracks and their files stay the
        // same, so only the list itself is announced.
        QTest::newRow("a track of the library edited") << Change([](AppController* c) {
            Track::Fields f = c->tracks[1].fields();
            f.title = QStringLiteral("Another title");
            c->tracks[1] = Track(std::move(f));
            c->notify();
        }) << QStringList{"tracksChanged"};
        // The appended copy has a local file, so the download count and the storage text change
        // along with the number of tracks.
        QTest::newRow("one more track")
            << Change([](AppController* c) {
                   c->tracks.append(c->tracks.first());
                   c->notify();
               })
            << QStringList{"deviceStorageTextChanged", "downloadedCountChanged",
                           "trackCountChanged", "tracksChanged"};
    }
    void eachChangeIsAnnouncedByItsOwnSignals() {
        QFETCH(Change, change);
        QFETCH(QStringList, announced);
        // Flushes earlier differences first, so that heard collects only what the change itself
        // causes.
        c->notify();
        const Heard heard(c);
        change(c);
        QCOMPARE(heard.names(), announced);
        // Undoes the sleep timer row, which would otherwise leave a timer running into later
        // tests.
        c->sleep(0);
        // Undoes the volume row. The volume has to differ from 0.5 for that row to change
        // anything.
        await(c->setVolume(0.75));
    }

    // A playing track moves its position and nothing else: the bindings of
    // the rest of the window are left alone.
    void whilePlayingOnlyThePositionIsAnnounced() {
        play(m_long[0]);
        // Starting a track also announces its playing state and duration, so listening begins only
        // after these have settled.
        QTRY_VERIFY(c->playing && c->position > 0 && c->duration > 0);
        const Heard heard(c);
        QSignalSpy moved(c, &AppController::positionChanged);
        // Waits for two announcements, so the check covers a stretch of playback and not just one
        // moment.
        QTRY_VERIFY_WITH_TIMEOUT(moved.count() >= 2, 10000);
        QVERIFY2(heard.names() == QStringList{"positionChanged"},
                 qPrintable(heard.names().join(u',')));
    }

    // A track that ends by itself changes to the next once, whether the
    // engine went on to it without a gap or it was loaded anew: one listening
    // event per track played, not skipped; one change of the current track;
    // one new description for the media controls.
    void eachTrackChangeHappensOnce_data() {
        QTest::addColumn<bool>("gapless");
        QTest::addColumn<QString>("order");
        QTest::newRow("gapless, through the queue") << true << "queue";
        QTest::newRow("gapless, repeating the track") << true << "repeat";
        QTest::newRow("gapless, shuffled") << true << "shuffle";
        QTest::newRow("loaded anew, through the queue") << false << "queue";
    }
    void eachTrackChangeHappensOnce() {
        QFETCH(bool, gapless);
        QFETCH(QString, order);
        await(c->setGapless(gapless));
        QList<Track> queue{m_short[0], m_short[1], m_short[2]};
        if (order == "repeat") {
            c->repeatMode = AppController::RepeatMode::One;
            queue = {m_short[0]};
        }
        c->shuffle = order == "shuffle";
        QSet<QString> before;
        // The event store is shared with earlier tests; the ids already there are noted so that
        // only new events are counted later.
        c->events.forEach([&](const ListeningEvent& e) { before.insert(e.id()); });
        // Counts the times the engine went on to the next track by itself, which sets gapless rows
        // apart from tracks loaded anew.
        QSignalSpy advanced(c->audio->player(), &MpvPlayer::advanced);
        int descriptions = 0;
        int mismatched = 0;
        const QObject checks; // ends the checks still waiting when the test ends
        // Connected before the first track starts, so its description is counted too: three tracks
        // give three.
        connect(c->audio, &TavuneAudio::nowPlayingChanged, this, [&] {
            // A new description has no duration yet; the player's report
            // of it republishes the same one.
            if (c->audio->nowPlaying() && !c->audio->nowPlaying()->durationUs)
                ++descriptions;
            // The media controls read the description with the current
            // track's record once the event loop comes round.
            QTimer::singleShot(0, &checks, [&] {
                if (c->audio->nowPlaying() && c->current &&
                    c->audio->nowPlaying()->id != c->current->id())
                    ++mismatched;
            });
        });

        play(queue.first(), queue);
        // Created after the first track is current, so it counts only the changes between tracks.
        QSignalSpy currentIds(c, &AppController::currentIdChanged);
        // Three tracks play; each gets a second of listening so that its
        // event is kept when the next one starts.
        QSet<QString> opened;
        // Polled by the wait below: whenever a new event id appears it is noted once and given its
        // second of listening. The result is the number of tracks started so far.
        const auto watch = [&] {
            if (c->eventId && !opened.contains(*c->eventId)) {
                opened.insert(*c->eventId);
                c->listened = 1;
            }
            return opened.size();
        };
        QTRY_COMPARE_WITH_TIMEOUT(watch(), 3, 20000);
        await(c->togglePlay()); // pauses, keeping the third track's event
        // The lambda refers to counters local to this function, so it has to be disconnected
        // before they go.
        disconnect(c->audio, &TavuneAudio::nowPlayingChanged, this, nullptr);
        c->shuffle = false;
        c->repeatMode = AppController::RepeatMode::Off;
        await(c->setGapless(true));

        QStringList played;
        c->events.forEach([&](const ListeningEvent& e) {
            if (!before.contains(e.id())) {
                played << e.trackId();
                QVERIFY2(!e.skipped(), qPrintable(e.trackId()));
            }
        });
        QCOMPARE(played.size(), 3);
        // Counts neighbours that differ: short-0, short-1, short-2 gives 2 and short-0 three times
        // gives 0. For shuffle the order is open, but two changes are still required because a
        // track never follows itself.
        int changes = 0;
        for (int i = 1; i < played.size(); ++i)
            changes += played[i] != played[i - 1];
        if (order == "queue")
            QCOMPARE(played, (QStringList{"short-0", "short-1", "short-2"}));
        else if (order == "repeat")
            QCOMPARE(played, (QStringList{"short-0", "short-0", "short-0"}));
        else
            QCOMPARE(changes, 2);
        QCOMPARE(descriptions, 3);
        QCOMPARE(mismatched, 0);
        // A repeated track keeps its id, so nothing is announced for it and the count is 0 there.
        QCOMPARE(currentIds.count(), changes);
        // Three tracks have two transitions between them; without gapless the engine makes neither
        // by itself.
        QCOMPARE(advanced.count(), gapless ? 2 : 0);
        QCOMPARE(c->current->id(), played.last());
    }

    void theSleepTimer() {
        // Ten minutes before midnight, so that a timer of 15 minutes has to end on the next day,
        // at 00:05.
        const QDateTime fixed(QDate(2026, 12, 15), QTime(23, 50));
        // Gives the second controller its own folder and preferences, apart from those of the
        // shared one.
        QTemporaryDir support;
        Platform platform{std::make_shared<FakeSecretStore>(),
                          std::make_shared<Preferences>(support.filePath("p.ini")),
                          support.path(),
                          m_harness.assetDir,
                          [fixed] { return fixed; },
                          {}};
        // The music is started through c and paused by the timer of this controller, so
        // testAudio() has to be the audio that c uses.
        AppController timed(testAudio(), platform);
        timed.ticker.stop();
        timed.sleep(15);
        QCOMPARE(*timed.sleepAt, QDateTime(QDate(2026, 12, 16), QTime(0, 5)));
        timed.sleep(0);
        QVERIFY(!timed.sleepAt);
        // After cancelling, the timer may be absent or merely stopped; both are accepted.
        QVERIFY(!timed.sleepTimer || !timed.sleepTimer->isActive());

        // When it fires the music pauses and the notice says why.
        play(m_long[0]);
        QTRY_VERIFY(playerPlaying());
        timed.sleep(30);
        // Restarts the armed timer with one millisecond, so the real timeout handling runs without
        // a wait of half an hour.
        timed.sleepTimer->start(1);
        QTRY_COMPARE(timed.message, QStringLiteral("Таймер сна остановил музыку."));
        QVERIFY(!timed.sleepAt);
        QTRY_VERIFY(!playerPlaying());
    }
};

// Runs on a QCoreApplication: the tests need an event loop but no display. The include below is
// required because a Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestPlayback)
#include "tst_playback.moc"
