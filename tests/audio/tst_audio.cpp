// The audio engine on real libmpv, playing generated WAV files into the null
// audio output (TAVUNE_AUDIO_OUTPUT=null) from disk and from a local HTTP
// server.

#include "audio/mpvplayer.h"
#include "audio/tavuneaudio.h"
#include "support/await.h"
#include "support/localhttpserver.h"
#include "support/logcapture.h"
#include "support/tone.h"
#include "support/wav.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

constexpr int Wait = 10000; // bound for anything libmpv does on a file of a few seconds

// Set while a test is inside a player call, to catch a stream event delivered
// synchronously by that call.
bool insideCall = false;

// Makes one player call, then waits for its task. The flag covers just the synchronous part, until
// the call hands back its task: events that arrive during await() are expected and must not count
// as delivered inside the call.
template <typename F> void perform(F&& call) {
    insideCall = true;
    auto task = call();
    insideCall = false;
    await(std::move(task));
}

// Every stream event of one player, in delivery order.
class Recorder : public QObject {
public:
    // A bool is stored as 0 or 1 and a time in microseconds. An error event carries 0, and its
    // text goes to errors.
    struct Event {
        QString stream;
        qint64 value;
    };

    // record(name) builds one slot per signal. All of them append to the same list, which is what
    // lets a test compare the moments of events from different streams. The recorder is the
    // context object of each connection, so nothing is delivered to it once it is gone.
    explicit Recorder(MpvPlayer* player) {
        const auto record = [this](const char* stream) {
            return [this, stream](auto value) {
                if (insideCall)
                    deliveredInsideCall = true;
                if (QThread::currentThread() != thread())
                    deliveredOffThread = true;
                // Decided at compile time for each signal's argument type, so the cast to qint64
                // is not compiled for a QString.
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QString>) {
                    errors.append(value);
                    events.append({QString::fromLatin1(stream), 0});
                } else {
                    events.append({QString::fromLatin1(stream), static_cast<qint64>(value)});
                }
            };
        };
        connect(player, &MpvPlayer::playingChanged, this, record("playing"));
        connect(player, &MpvPlayer::completedChanged, this, record("completed"));
        connect(player, &MpvPlayer::positionChanged, this, record("position"));
        connect(player, &MpvPlayer::durationChanged, this, record("duration"));
        connect(player, &MpvPlayer::bufferingChanged, this, record("buffering"));
        connect(player, &MpvPlayer::errorOccurred, this, record("error"));
    }

    // `from` is an index into events, not into the stream's own values: a test keeps events.size()
    // as its mark and later sees just what came after it.
    [[nodiscard]] QList<qint64> values(const QString& stream, qsizetype from = 0) const {
        QList<qint64> out;
        for (qsizetype i = from; i < events.size(); ++i)
            if (events[i].stream == stream)
                out.append(events[i].value);
        return out;
    }

    // The value delivered last, or -1 when the stream delivered nothing.
    [[nodiscard]] qint64 last(const QString& stream) const {
        const auto all = values(stream);
        return all.isEmpty() ? -1 : all.last();
    }

    // Index of the first event at or after `from` that matches, or -1.
    template <typename Pred>
    [[nodiscard]] qsizetype find(const QString& stream, Pred pred, qsizetype from = 0) const {
        // The result is an index into the whole list, so two results tell which event came first
        // even when their streams differ.
        for (qsizetype i = from; i < events.size(); ++i)
            if (events[i].stream == stream && pred(events[i].value))
                return i;
        return -1;
    }

    QList<Event> events;
    QStringList errors;
    bool deliveredInsideCall = false;
    bool deliveredOffThread = false;
};

struct Wav {
    const char* name;
    double seconds;
    int sampleRate;
};

// Distinct lengths, so that a reported duration tells which file plays.
constexpr Wav Files[] = {
    {"short.wav", 1.0, 44100}, {"three.wav", 3.0, 44100}, {"long.wav", 14.0, 48000},
    {"a.wav", 2.0, 44100},     {"b.wav", 2.5, 44100},     {"c.wav", 3.5, 44100},
};

// Positions and durations are in microseconds: us(2.5) is 2500000. The cast cuts off any fraction.
qint64 us(double seconds) {
    return static_cast<qint64>(seconds * 1'000'000);
}

// Vorbis comments of a generated file.
using Tags = QList<QPair<QString, QString>>;

} // namespace

// Each test row gets a new server, player and recorder, while the files from initTestCase() are
// shared. A typical test marks the number of events, makes its calls through perform(), and then
// looks at two things: state(), which holds the player's present values, and the recorder, which
// holds the order in which changes were announced. State is often checked at once and the event
// waited for, because events come through the event loop.
class TestAudio : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<MpvPlayer> m_player;
    std::unique_ptr<Recorder> m_rec;

    QString file(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    MpvPlayer& player() { return *m_player; }
    const PlayerState& state() { return m_player->state(); }

    // Opens a file and waits until it audibly plays.
    void openAndPlay(const QString& source, std::optional<HttpHeaders> headers = std::nullopt) {
        // Waiting for playing alone would not do: openPlaysAndReportsProgress() finds it true as
        // soon as open() has finished. A position above 0 shows that playback really moves.
        perform([&] { return player().open(source, headers); });
        QTRY_VERIFY_WITH_TIMEOUT(state().positionUs > 0 && state().playing, Wait);
    }

    // Takes about as long as the file lasts. The callers pass short.wav, one second; long.wav with
    // its 14 seconds would outlast the 10-second bound.
    void playToEnd(const char* name) {
        perform([&] { return player().open(file(name)); });
        QTRY_VERIFY_WITH_TIMEOUT(state().completed, Wait);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // Written once for the whole class. Tests that need a file to appear or vanish use a name
        // of their own.
        for (const Wav& w : Files)
            QVERIFY(writeSineWav(file(w.name), w.seconds, w.sampleRate));
    }

    // Runs before each row of each test. The recorder is attached before the test body makes its
    // first call, so it sees the events of that call too.
    void init() {
        m_server = std::make_unique<LocalHttpServer>();
        QVERIFY(m_server->listen());
        m_player = std::make_unique<MpvPlayer>();
        m_rec = std::make_unique<Recorder>(m_player.get());
    }

    void cleanup() {
        // Copied now because the recorder is destroyed before the checks. It is null here when
        // destroyingThePlayerEndsItsOperations() fails before making a new one.
        const bool inside = m_rec && m_rec->deliveredInsideCall;
        const bool offThread = m_rec && m_rec->deliveredOffThread;
        // The recorder goes first, so nothing raised while the player closes is recorded, and the
        // server last, so an open stream keeps its peer until the player is gone. The checks
        // follow the resets because a failing QVERIFY2 returns at once and would leave the objects
        // behind.
        m_rec.reset();
        m_player.reset();
        m_server.reset();
        QVERIFY2(!inside, "a stream event was delivered inside the call that caused it");
        QVERIFY2(!offThread, "a stream event was delivered off the UI thread");
    }

    // --- playing a file ---------------------------------------------------------

    void openPlaysAndReportsProgress() {
        perform([&] { return player().open(file("three.wav")); });
        // Not waited for: playing is set by the time open() has finished, although the duration
        // and the first position may still be to come.
        QVERIFY(state().playing);
        QTRY_COMPARE_WITH_TIMEOUT(m_rec->last("duration"), us(3.0), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(state().positionUs > 0, Wait);
        // A second, later position shows that playback advances, and not merely that one value was
        // reported.
        const qint64 first = state().positionUs;
        QTRY_VERIFY_WITH_TIMEOUT(state().positionUs > first, Wait);
        QTRY_COMPARE_WITH_TIMEOUT(state().buffering, false, Wait);
        // Covers everything since the player was made: a flicker such as 1, 0, 1 while the file
        // loads would fail here.
        QCOMPARE(m_rec->values("playing"), QList<qint64>{1});
        QCOMPARE(state().durationUs, us(3.0));
        QCOMPARE(state().completed, false);
        QVERIFY(m_rec->errors.isEmpty());
    }

    void pauseResumeAndToggle() {
        openAndPlay(file("long.wav"));
        // Events up to this mark belong to the opening; the exact lists at the end of the test
        // start after it.
        const qsizetype mark = m_rec->events.size();

        perform([&] { return player().pause(); });
        QCOMPARE(state().playing, false);
        // The state has changed already, but the event is waited for: it must not be delivered
        // inside the call.
        QTRY_COMPARE_WITH_TIMEOUT(m_rec->last("playing"), 0, Wait);

        perform([&] { return player().play(); });
        QCOMPARE(state().playing, true);
        // Read after play() has finished, so the wait passes only if the position grows after
        // resuming.
        qint64 resumedAt = state().positionUs;
        QTRY_VERIFY_WITH_TIMEOUT(state().positionUs > resumedAt, Wait);

        perform([&] { return player().playOrPause(); });
        QCOMPARE(state().playing, false);
        perform([&] { return player().playOrPause(); });
        QCOMPARE(state().playing, true);
        resumedAt = state().positionUs;
        QTRY_VERIFY_WITH_TIMEOUT(state().positionUs > resumedAt, Wait);

        // One event per change: libmpv's own "pause" echoes are not repeated.
        QCOMPARE(m_rec->values("playing", mark), (QList<qint64>{0, 1, 0, 1}));
        // An idle core after the application paused is not buffering.
        QCOMPARE(m_rec->find(
                     "buffering", [](qint64 v) { return v != 0; }, mark),
                 -1);
    }

    void completesAtTheEnd() {
        playToEnd("short.wav");
        QCOMPARE(state().playing, false);
        // playToEnd() returns on the state, and the events that go with it may still be on their
        // way.
        QTRY_COMPARE_WITH_TIMEOUT(state().buffering, false, Wait);
        QTRY_COMPARE_WITH_TIMEOUT(m_rec->last("completed"), 1, Wait);
        QCOMPARE(m_rec->last("playing"), 0);
    }

    void playAfterTheEndStartsOver_data() {
        QTest::addColumn<bool>("toggle");
        QTest::newRow("play") << false;
        QTest::newRow("playOrPause") << true;
    }

    void playAfterTheEndStartsOver() {
        QFETCH(bool, toggle);
        playToEnd("short.wav");
        const qsizetype mark = m_rec->events.size();

        perform([&] { return toggle ? player().playOrPause() : player().play(); });
        QCOMPARE(state().playing, true);
        QCOMPARE(state().completed, false);
        // short.wav lasts one second, so a position under half a second after the mark can only
        // come from a restart, not from the old end.
        QTRY_VERIFY_WITH_TIMEOUT(m_rec->find(
                                     "position", [](qint64 v) { return v < us(0.5); }, mark) >= 0,
                                 Wait);
        // …and plays through to the end again.
        QTRY_VERIFY_WITH_TIMEOUT(state().completed, Wait);
        // Starting over first takes completed back to 0, and the second end raises it once.
        QCOMPARE(m_rec->values("completed", mark), (QList<qint64>{0, 1}));
    }

    void seekAfterTheEndStaysThere() {
        playToEnd("short.wav");
        // 0.4 s lies inside the one-second file. The seek leaves the completed state without
        // resuming, so the position stands still and can be compared to within a millisecond.
        perform([&] { return player().seek(us(0.4)); });
        QCOMPARE(state().completed, false);
        QTRY_COMPARE_WITH_TIMEOUT(m_rec->last("completed"), 0, Wait);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(state().positionUs - us(0.4)) < 1000, Wait);
        QCOMPARE(state().playing, false);
    }

    // The seek argument is whole milliseconds as seconds with four decimals,
    // so where a paused file lands shows what libmpv was sent.
    void seekSendsWholeMilliseconds_data() {
        QTest::addColumn<qint64>("target");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("whole seconds") << qint64(5'000'000) << qint64(5'000'000);
        QTest::newRow("sub-millisecond dropped") << qint64(12'345'678) << qint64(12'345'000);
        // 1999 µs holds one whole millisecond, hence 1000; rounding would give 2000.
        QTest::newRow("truncated, not rounded") << qint64(1'999) << qint64(1'000);
        QTest::newRow("half a second") << qint64(7'500'999) << qint64(7'500'000);
    }

    void seekSendsWholeMilliseconds() {
        QFETCH(qint64, target);
        QFETCH(qint64, expected);
        openAndPlay(file("long.wav"));
        // Paused before the seek, so the position stays where the seek puts it and does not run on
        // past the target.
        perform([&] { return player().pause(); });
        perform([&] { return player().seek(target); });
        // One sample at 48 kHz is about 21 µs; the dropped part is ≥ 678 µs.
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(state().positionUs - expected) <= 100,
                                  qPrintable(QString::number(state().positionUs)), Wait);
    }

    // A seek asked for just after the open, before libmpv has loaded the
    // source, lands once it has (libmpv refuses it until then).
    void aSeekRightAfterTheOpenIsKept_data() {
        QTest::addColumn<bool>("stream");
        QTest::newRow("a file") << false;
        QTest::newRow("a stream still arriving") << true;
    }
    void aSeekRightAfterTheOpenIsKept() {
        QFETCH(bool, stream);
        QString source = file("long.wav");
        if (stream) {
            // The body lasts 20 seconds, so the target at 12 exists, though it need not have
            // arrived when the seek is asked for.
            m_server->setRoute("/slow.wav", {200, "audio/wav", sineWav(20.0), 512 * 1024, {}});
            source = m_server->url("/slow.wav").toString();
        }
        perform([&] { return player().open(source); });
        perform([&] { return player().seek(us(12)); });
        QTRY_VERIFY2_WITH_TIMEOUT(state().positionUs >= us(12),
                                  qPrintable(QString::number(state().positionUs)), Wait);
        // Playback runs on while the test waits, so only a range can be asked for. The bound
        // matters for the 20-second stream; the file ends at 14 anyway.
        QVERIFY(state().positionUs < us(16));
        QVERIFY(m_rec->errors.isEmpty());
    }

    void stopResetsEverything_data() {
        QTest::addColumn<QString>("when");
        QTest::newRow("while playing") << "playing";
        QTest::newRow("while paused") << "paused";
        QTest::newRow("after the end") << "ended";
    }

    void stopResetsEverything() {
        QFETCH(QString, when);
        if (when == QLatin1String("ended")) {
            playToEnd("short.wav");
        } else {
            openAndPlay(file("three.wav"));
            if (when == QLatin1String("paused"))
                perform([&] { return player().pause(); });
        }
        // Volume and rate are settings and must survive the stop, unlike the playback values,
        // which go back to 0 or false. Both are changed first so that a reset would show.
        perform([&] { return player().setVolume(40); });
        perform([&] { return player().setRate(1.25); });
        // The length must have been announced before the stop, or a later 0 would say nothing
        // about a reset. It is 1.0 s for short.wav in the "ended" row and 3.0 s for three.wav in
        // the others.
        QTRY_VERIFY_WITH_TIMEOUT(m_rec->last("duration") == us(when == "ended" ? 1.0 : 3.0), Wait);

        perform([&] { return player().stop(); });
        // Read without waiting: the state has to be reset by the time stop() has finished, whereas
        // the events are waited for further down.
        const PlayerState& s = state();
        QCOMPARE(s.playing, false);
        QCOMPARE(s.completed, false);
        QCOMPARE(s.positionUs, 0);
        QCOMPARE(s.durationUs, 0);
        QCOMPARE(s.buffering, false);
        QCOMPARE(s.bufferedUs, 0);
        QCOMPARE(s.rate, 1.25);
        QCOMPARE(s.volume, 40.0);

        QTRY_COMPARE_WITH_TIMEOUT(m_rec->last("position"), 0, Wait);
        QCOMPARE(m_rec->last("duration"), 0);
        QCOMPARE(m_rec->last("playing"), 0);
        // last() gives -1 for a stream without events, so a 0 must have been delivered even in the
        // rows where completed never became true.
        QCOMPARE(m_rec->last("completed"), 0);
        QCOMPARE(m_rec->last("buffering"), 0);
    }

    // --- replacing and ordering -------------------------------------------------

    void openReplacesTheCurrentSource_data() {
        QTest::addColumn<bool>("firstEnded");
        QTest::newRow("first still playing") << false;
        QTest::newRow("first at its end") << true;
    }

    void openReplacesTheCurrentSource() {
        QFETCH(bool, firstEnded);
        if (firstEnded)
            playToEnd("short.wav");
        else
            openAndPlay(file("three.wav"));
        const qsizetype mark = m_rec->events.size();

        perform([&] { return player().open(file("long.wav")); });
        // Among the generated files only long.wav lasts 14 seconds, so values left over from the
        // first file cannot satisfy this.
        QTRY_VERIFY_WITH_TIMEOUT(state().positionUs > 0 && state().durationUs == us(14.0), Wait);

        // Finds the first event after the mark with exactly this value. The index serves as a
        // moment in time that can be compared with others.
        const auto at = [&](const char* stream, qint64 value) {
            return m_rec->find(
                QString::fromLatin1(stream), [=](qint64 v) { return v == value; }, mark);
        };
        const qsizetype newDuration = at("duration", us(14.0));
        // The old file may still report a position or two before the reset.
        const qsizetype newPosition = m_rec->find(
            "position", [](qint64 v) { return v > 0; }, at("position", 0));
        // The resets are checked for -1 first. The new position and duration need no such check:
        // being greater than an index of 0 or more proves that they were found.
        QVERIFY(at("position", 0) >= 0);
        QVERIFY(at("duration", 0) >= 0);
        QVERIFY(at("position", 0) < newPosition);
        QVERIFY(at("duration", 0) < newDuration);
        if (firstEnded) {
            // The reset comes first, then playing, then the new file's values.
            const qsizetype playing = at("playing", 1);
            QVERIFY(at("completed", 0) >= 0);
            QVERIFY(at("completed", 0) < playing);
            QVERIFY(at("position", 0) < playing);
            QVERIFY(at("duration", 0) < playing);
            QVERIFY(playing < newDuration);
        } else {
            // Never a moment of "not playing" in between.
            QCOMPARE(m_rec->values("playing", mark), QList<qint64>{});
        }
    }

    void operationsTakeEffectInCallOrder() {
        QStringList finished;
        // Notes when an operation finishes. The coroutine takes task and name by value, since a
        // reference to a temporary would dangle once it suspends; the captured list and the lambda
        // itself live in the test until the last task is done.
        const auto track = [&](QCoro::Task<> task, QString name) -> QCoro::Task<> {
            co_await task;
            finished.append(name);
        };
        // Set by hand because perform() would wait for each operation before making the next.
        // QCoro tasks start at once, so all four calls are made before the test goes back to the
        // event loop.
        insideCall = true;
        auto a = track(player().open(file("a.wav")), QStringLiteral("open a"));
        auto b = track(player().open(file("b.wav")), QStringLiteral("open b"));
        auto s = track(player().stop(), QStringLiteral("stop"));
        auto c = track(player().open(file("c.wav")), QStringLiteral("open c"));
        insideCall = false;
        // Only the last task is awaited; the list compared next proves that the other three
        // finished before it.
        await(std::move(c));
        QCOMPARE(finished, (QStringList{"open a", "open b", "stop", "open c"}));

        QTRY_VERIFY_WITH_TIMEOUT(state().positionUs > 0 && state().durationUs == us(3.5), Wait);
        QVERIFY(state().playing);
        // Whatever loaded before C did so in call order, and C came last.
        QList<qint64> loaded = m_rec->values("duration");
        // Resets announce a duration of 0 as well; only the lengths of loaded files tell the
        // order.
        loaded.removeAll(0);
        const QList<qint64> order{us(2.0), us(2.5), us(3.5)};
        // Moves through order in one direction, so a file may be left out but not come late.
        // Loaded lengths of 2.0 and 3.5 pass; with 2.5 and then 2.0, the search for 2.0 runs off
        // the end and fails.
        qsizetype next = 0;
        for (qint64 d : loaded) {
            while (next < order.size() && order[next] != d)
                ++next;
            QVERIFY2(next < order.size(), "a duration out of call order");
        }
        QCOMPARE(loaded.last(), us(3.5));
    }

    // A player that goes away lets its waiting operations finish, and the
    // engine lock it held or waited for is free for the next player.
    void destroyingThePlayerEndsItsOperations_data() {
        QTest::addColumn<bool>("ready");
        QTest::newRow("before libmpv is ready") << false;
        QTest::newRow("while waiting for libmpv's replies") << true;
    }

    void destroyingThePlayerEndsItsOperations() {
        QFETCH(bool, ready);
        // One finished operation takes the engine past its start, so the calls below wait for
        // replies. Without it they are made while libmpv is not ready yet.
        if (ready)
            perform([&] { return player().setVolume(50); });
        // Kept so that the tasks can still be asked for their state once the player is gone.
        std::vector<QCoro::Task<>> pending;
        pending.push_back(player().open(file("three.wav")));
        pending.push_back(player().pause());
        pending.push_back(player().seek(us(1.0)));
        pending.push_back(player().stop());
        // If the open had already finished, destroying the player would have less to interrupt and
        // the row would prove little.
        QVERIFY(!pending.front().isReady());
        m_rec.reset();
        m_player.reset();
        // The test does not go back to the event loop after destroying the player, so the tasks
        // must have been finished by the destruction itself.
        for (const auto& task : pending)
            QVERIFY(task.isReady());

        m_player = std::make_unique<MpvPlayer>();
        m_rec = std::make_unique<Recorder>(m_player.get());
        openAndPlay(file("three.wav"));
    }

    void theEngineStartsWhenFirstNeeded() {
        // A player nothing used goes without loading libmpv, at once: its
        // engine thread is let go from the gate it waits at.
        QElapsedTimer clock;
        clock.start();
        // Each turn makes and destroys one player; the time limit below is for the three together.
        for (int i = 0; i < 3; ++i)
            MpvPlayer unused;
        QVERIFY2(clock.elapsed() < 2000, "closing waited for the engine's latest start");

        // Asked for early, it is ready for the first operation.
        m_rec.reset();
        m_player = std::make_unique<MpvPlayer>();
        m_rec = std::make_unique<Recorder>(m_player.get());
        m_player->startEngine();
        m_player->startEngine(); // once is enough
        openAndPlay(file("three.wav"));
    }

    // --- streams and headers ----------------------------------------------------

    void headersFollowTheirSource() {
        const LogCapture log;
        const QByteArray token = "Bearer secret-7f3a";
        // A stream long and slow enough that a seek ahead needs a new request.
        m_server->setRoute("/private.wav", {200, "audio/wav", sineWav(20.0), 256 * 1024, token});
        // The empty last field leaves this route open. With a token there, as above, a request
        // that lacks it is refused, which the end of this test relies on.
        m_server->setRoute("/public.wav", {200, "audio/wav", sineWav(2.0), 0, {}});
        const QString privateUrl = m_server->url("/private.wav").toString();
        const QString publicUrl = m_server->url("/public.wav").toString();

        openAndPlay(privateUrl, HttpHeaders{{"Authorization", QString::fromLatin1(token)}});
        perform([&] { return player().seek(us(15.0)); });
        // Two requests mean that the seek caused one of its own, so the loop below checks the
        // header on that one too and not just on the first.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->requestsFor("/private.wav").size() >= 2, Wait);
        QTRY_VERIFY_WITH_TIMEOUT(state().positionUs > us(15.0), Wait);
        for (const auto& r : m_server->requestsFor("/private.wav"))
            QCOMPARE(r.headers.value("authorization"), token);

        // A local file next, then streams opened without headers: none of
        // them inherits the earlier ones.
        openAndPlay(file("three.wav"));
        openAndPlay(publicUrl);
        for (const auto& r : m_server->requestsFor("/public.wav"))
            QVERIFY(!r.headers.contains("authorization"));

        QVERIFY(m_rec->errors.isEmpty());

        // The same address again without headers: refused, as nothing is sent.
        const qsizetype seen = m_server->requestsFor("/private.wav").size();
        perform([&] { return player().open(privateUrl); });
        QTRY_VERIFY_WITH_TIMEOUT(!m_rec->errors.isEmpty(), Wait);
        const auto again = m_server->requestsFor("/private.wav").mid(seen);
        // Without this check the loop below would pass on an empty list and prove nothing.
        QVERIFY(!again.isEmpty());
        for (const auto& r : again)
            QVERIFY(!r.headers.contains("authorization"));

        // The token never reaches a log line or an error text.
        for (const QString& line : LogCapture::lines() + m_rec->errors)
            QVERIFY2(!line.contains(QLatin1String("secret-7f3a")), qPrintable(line));
    }

    // The engine carries a stream's token only to the address it was given:
    // a redirect is not followed, and a certificate no authority signed is
    // refused before anything is sent.
    void theTokenGoesNowhereElse_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("redirect to another origin") << "redirect";
        QTest::newRow("self-signed certificate") << "tls";
    }
    void theTokenGoesNowhereElse() {
        QFETCH(QString, kind);
        const QByteArray token = "Bearer secret-7f3a";
        // Listens on a port of its own, which makes it a different origin from m_server.
        LocalHttpServer other;
        QVERIFY(other.listen(kind == QLatin1String("tls")));
        other.setRoute("/tone.wav", {200, "audio/wav", sineWav(2.0), 0, {}});
        QString source = other.url("/tone.wav").toString();
        if (kind == QLatin1String("redirect")) {
            m_server->setRedirect("/moved.wav", other.url("/tone.wav").toEncoded());
            source = m_server->url("/moved.wav").toString();
        }
        perform([&] {
            return player().open(source,
                                 HttpHeaders{{"Authorization", QString::fromLatin1(token)}});
        });
        QTRY_VERIFY_WITH_TIMEOUT(!m_rec->errors.isEmpty(), Wait);
        QTRY_COMPARE_WITH_TIMEOUT(state().playing, false, Wait);
        // Shows that the engine got as far as the refusal: the first address was requested, or the
        // TLS server was connected to. Otherwise an empty request list at the other server would
        // prove nothing.
        if (kind == QLatin1String("redirect"))
            QVERIFY(!m_server->requestsFor("/moved.wav").isEmpty());
        else
            QVERIFY(other.connectionCount() >= 1); // the engine did try
        // Stricter than looking for the token: the other server must not have received any request
        // at all, with or without it.
        QVERIFY(other.requests().isEmpty());
    }

    void unreadableSourcesReportAnError_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing file") << "file";
        QTest::newRow("stream answering 404") << "404";
        QTest::newRow("refused connection") << "refused";
    }

    void unreadableSourcesReportAnError() {
        QFETCH(QString, kind);
        QString source;
        if (kind == QLatin1String("file")) {
            source = file("no-such-file.wav");
        } else if (kind == QLatin1String("404")) {
            source = m_server->url("/missing.wav").toString();
        } else {
            // Listening picks a port that was free. The server is destroyed at the end of this
            // block, so nothing answers there when the player connects.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            source = QStringLiteral("http://127.0.0.1:%1/x.wav").arg(closed.serverPort());
        }
        perform([&] { return player().open(source); });
        QTRY_VERIFY_WITH_TIMEOUT(!m_rec->errors.isEmpty(), Wait);
        for (const QString& e : m_rec->errors)
            QVERIFY(!e.trimmed().isEmpty());
        // Nothing is left looking as if it played or waited for data.
        QTRY_COMPARE_WITH_TIMEOUT(state().playing, false, Wait);
        QTRY_COMPARE_WITH_TIMEOUT(state().buffering, false, Wait);
    }

    // Play after a failed load loads the source again: it plays once it can
    // be read, and otherwise fails again instead of reporting playback.
    void playAfterAFailedLoadLoadsAgain_data() {
        QTest::addColumn<bool>("toggle"); // playOrPause() rather than play()
        QTest::addColumn<bool>("appears");
        QTest::newRow("play, still missing") << false << false;
        QTest::newRow("toggle, still missing") << true << false;
        QTest::newRow("play, file back") << false << true;
        QTest::newRow("toggle, file back") << true << true;
    }
    void playAfterAFailedLoadLoadsAgain() {
        QFETCH(bool, toggle);
        QFETCH(bool, appears);
        const QString later = m_dir.filePath(QStringLiteral("later.wav"));
        // A file left behind by an earlier row that failed would let the first open succeed.
        QFile::remove(later);
        perform([&] { return player().open(later); });
        QTRY_VERIFY_WITH_TIMEOUT(!m_rec->errors.isEmpty(), Wait);
        QTRY_COMPARE_WITH_TIMEOUT(state().playing, false, Wait);
        if (appears)
            QVERIFY(writeSineWav(later, 3.0));
        // The first failure is already in the list, so a second one can be recognised only by the
        // list growing.
        const qsizetype errors = m_rec->errors.size();
        perform([&] { return toggle ? player().playOrPause() : player().play(); });
        if (appears) {
            QTRY_VERIFY_WITH_TIMEOUT(state().positionUs > 0 && state().playing, Wait);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(m_rec->errors.size() > errors, Wait);
            QTRY_COMPARE_WITH_TIMEOUT(state().playing, false, Wait);
            // A failed reload must not look like progress either: the position stays at 0.
            QCOMPARE(state().positionUs, 0);
        }
        QFile::remove(later);
    }

    // --- settings ---------------------------------------------------------------

    void setRateRefusesNonPositive_data() {
        QTest::addColumn<double>("rate");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -1.0;
    }

    void setRateRefusesNonPositive() {
        QFETCH(double, rate);
        // A valid rate other than 1 comes first, so the comparison after the refusal shows that
        // the old setting was kept and not replaced by a default.
        perform([&] { return player().setRate(1.25); });
        QCOMPARE(state().rate, 1.25);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 perform([&] { return player().setRate(rate); }));
        QCOMPARE(state().rate, 1.25);
    }

    void setAudioFilter_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("equaliser bands")
            << "equalizer=f=64:t=o:w=1:g=3,equalizer=f=1000:t=o:w=1:g=-2" << true;
        QTest::newRow("empty removes every filter") << "" << true;
        QTest::newRow("unknown filter") << "nosuchfilter=1" << false;
        QTest::newRow("malformed list") << "equalizer=f=64:[" << false;
    }

    void setAudioFilter() {
        QFETCH(QString, filter);
        QFETCH(bool, accepted);
        // The filter is set on a file that is playing, so a position that keeps growing can show
        // that sound still gets through.
        openAndPlay(file("long.wav"));
        if (accepted) {
            await(player().setAudioFilter(filter));
            // Still playing through the filter.
            const qint64 before = state().positionUs;
            QTRY_VERIFY_WITH_TIMEOUT(state().positionUs > before, Wait);
        } else {
            // A filter that is refused comes back as an exception from the awaited task, so the
            // caller learns of it directly.
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(player().setAudioFilter(filter)));
        }
    }

    // --- the next source and levelling ------------------------------------------

    // The source handed over ahead plays on from the current one: one
    // advance, never a moment of "not playing" or "completed" between them,
    // and each with the headers given for it.
    void theNextSourceFollowsWithoutALoad_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("next");
        QTest::newRow("file after file") << "a.wav"
                                         << "b.wav";
        QTest::newRow("stream with its token after a file") << "a.wav"
                                                            << "/private.wav";
        QTest::newRow("stream without a token after one with it") << "/private.wav"
                                                                  << "/public.wav";
    }

    void theNextSourceFollowsWithoutALoad() {
        QFETCH(QString, first);
        QFETCH(QString, next);
        const QByteArray token = "Bearer secret-7f3a";
        m_server->setRoute("/private.wav", {200, "audio/wav", sineWav(2.5), 0, token});
        m_server->setRoute("/public.wav", {200, "audio/wav", sineWav(2.5), 0, {}});
        // A leading slash marks a route on the server, any other name a generated file. Only
        // /private.wav comes with headers.
        const auto source =
            [&](const QString& name) -> std::pair<QString, std::optional<HttpHeaders>> {
            if (!name.startsWith('/'))
                return {file(name.toLatin1().constData()), std::nullopt};
            const QString url = m_server->url(name.toLatin1()).toString();
            if (name == "/private.wav")
                return {url, HttpHeaders{{"Authorization", QString::fromLatin1(token)}}};
            return {url, std::nullopt};
        };
        // Plain references, not structured bindings: clang 14 will not let the
        // lambdas below capture a binding.
        const auto firstSource = source(first);
        const auto nextSource = source(next);
        const QString& firstUrl = firstSource.first;
        const auto& firstHeaders = firstSource.second;
        const QString& nextUrl = nextSource.first;
        const auto& nextHeaders = nextSource.second;
        // Made before the open, so an advance that came too early would be counted as well.
        QSignalSpy advanced(&player(), &MpvPlayer::advanced);

        perform([&] { return player().open(firstUrl, firstHeaders); });
        // Handed over while the first source, 2 or 2.5 seconds long, still has time to play.
        perform([&] { return player().setNext(nextUrl, nextHeaders); });
        QTRY_COMPARE_WITH_TIMEOUT(advanced.count(), 1, Wait);
        // The signal carries the address that plays now, exactly as it was given to setNext().
        QCOMPARE(advanced.first().first().toString(), nextUrl);
        QTRY_VERIFY_WITH_TIMEOUT(state().completed, Wait);

        QCOMPARE(advanced.count(), 1);
        QCOMPARE(m_rec->values("completed").count(1), 1);
        // Across both sources there is a single 0, and it comes last, at the end of the second. A
        // gap between the two would add another 0 and a 1 after it.
        const QList<qint64> playing = m_rec->values("playing");
        QCOMPARE(playing.count(0), 1);
        QCOMPARE(playing.last(), 0);
        // The second source lasts 2.5 seconds in each row, whether it is b.wav or one of the
        // routes.
        QCOMPARE(state().durationUs, us(2.5));
        QVERIFY(m_rec->errors.isEmpty());
        for (const auto& r : m_server->requestsFor("/private.wav"))
            QCOMPARE(r.headers.value("authorization"), token);
        for (const auto& r : m_server->requestsFor("/public.wav"))
            QVERIFY(!r.headers.contains("authorization"));
    }

    void openAndStopForgetTheNextSource_data() {
        QTest::addColumn<bool>("stopFirst");
        QTest::newRow("open") << false;
        QTest::newRow("stop, then open") << true;
    }

    void openAndStopForgetTheNextSource() {
        QFETCH(bool, stopFirst);
        QSignalSpy advanced(&player(), &MpvPlayer::advanced);
        openAndPlay(file("a.wav"));
        perform([&] { return player().setNext(file("b.wav")); });
        if (stopFirst)
            perform([&] { return player().stop(); });
        // short.wav takes over before a.wav ends. If b.wav were still queued, playback would move
        // on into it, and the checks below would see an advance.
        playToEnd("short.wav");
        QCOMPARE(state().durationUs, us(1.0));
        QCOMPARE(advanced.count(), 0);
    }

    // What plays is written to a file (the pcm output) and measured: each
    // file comes out louder or softer by what its tags say for the mode,
    // never past full scale.
    void levellingFollowsTheTags_data() {
        using Levelling = MpvPlayer::Levelling;
        QTest::addColumn<Levelling>("mode");
        QTest::addColumn<Tags>("firstTags");
        QTest::addColumn<Tags>("secondTags");
        QTest::addColumn<double>("firstGain");
        QTest::addColumn<double>("secondGain");
        // Track and album gains differ within each file, so the measured level tells which one was
        // used. All four gains lower the level, so the peaks set no limit here.
        const Tags first{{"REPLAYGAIN_TRACK_GAIN", "-3.00 dB"},
                         {"REPLAYGAIN_TRACK_PEAK", "0.500000"},
                         {"REPLAYGAIN_ALBUM_GAIN", "-2.00 dB"},
                         {"REPLAYGAIN_ALBUM_PEAK", "0.500000"}};
        const Tags second{{"REPLAYGAIN_TRACK_GAIN", "-9.00 dB"},
                          {"REPLAYGAIN_TRACK_PEAK", "0.500000"},
                          {"REPLAYGAIN_ALBUM_GAIN", "-10.00 dB"},
                          {"REPLAYGAIN_ALBUM_PEAK", "0.500000"}};
        const Tags loud{{"REPLAYGAIN_TRACK_GAIN", "+12.00 dB"},
                        {"REPLAYGAIN_TRACK_PEAK", "0.500000"}};
        QTest::newRow("off") << Levelling::Off << first << second << 0.0 << 0.0;
        // The two files end up 6 dB apart by track, -3 against -9, and 8 dB apart by album, -2
        // against -10.
        QTest::newRow("by track") << Levelling::Track << first << second << -3.0 << -9.0;
        QTest::newRow("by album") << Levelling::Album << first << second << -2.0 << -10.0;
        // +12 dB would take a peak of half scale to twice full scale: held
        // at full scale, +6 dB.
        QTest::newRow("a gain that would clip")
            << Levelling::Track << loud << Tags{} << 20 * std::log10(2.0) << 0.0;
    }

    void levellingFollowsTheTags() {
        QFETCH(MpvPlayer::Levelling, mode);
        QFETCH(Tags, firstTags);
        QFETCH(Tags, secondTags);
        QFETCH(double, firstGain);
        QFETCH(double, secondGain);
        const Tone tone{44100, 441.0, 0.5, 0, 44100};
        // The RMS level of a sine is its peak divided by the square root of two. A peak of 0.5
        // gives about -9.03 dB, the level expected when no gain is applied.
        const double untouched = 20 * std::log10(0.5 / std::sqrt(2.0));
        // The row's name becomes part of the file names, so rows do not overwrite each other's
        // files.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        double levels[2] = {};
        const Tags* tags[2] = {&firstTags, &secondTags};
        // Each file is played by a player of its own, so each recording holds one file and can be
        // measured separately.
        for (int i = 0; i < 2; ++i) {
            const QString flac = m_dir.filePath(QStringLiteral("%1-%2.flac").arg(tag).arg(i));
            const QString out = m_dir.filePath(QStringLiteral("%1-%2.pcm").arg(tag).arg(i));
            QVERIFY(writeToneFlac(flac, tone, *tags[i]));
            // The variables have to be in place before the local player's engine starts. The
            // fixture's own player is not used in this test.
            qputenv("TAVUNE_AUDIO_OUTPUT", "pcm");
            qputenv("TAVUNE_AUDIO_FILE", QFile::encodeName(out));
            {
                // Going away closes the output, which writes what it holds.
                MpvPlayer player;
                // The mode is set before the file is opened, so the whole recording is made with
                // it.
                await(player.setLevelling(mode));
                await(player.open(flac));
                QTRY_VERIFY_WITH_TIMEOUT(player.state().completed, Wait);
            }
            // Goes back to the null output, which the other tests play into.
            qputenv("TAVUNE_AUDIO_OUTPUT", "null");
            qunsetenv("TAVUNE_AUDIO_FILE");
            const QVector<qint16> pcm = readPcm(out);
            // A shorter recording would mean that part of the tone never reached the output; a
            // longer one is accepted.
            QVERIFY2(pcm.size() >= tone.samples, qPrintable(QString::number(pcm.size())));
            // Measures the middle half, so silence or a ramp at either end does not pull the level
            // down. Of 44100 samples these are 11025 to 33075.
            levels[i] = levelDb(pcm, pcm.size() / 4, pcm.size() * 3 / 4);
        }
        // Half a decibel leaves room for small deviations and still separates the modes, which
        // expect -3 and -2 dB for the first file.
        const auto near = [](double a, double b) { return std::abs(a - b) <= 0.5; };
        // The difference does not depend on any constant offset of the output. The two checks
        // after it then fix the levels themselves: by track, about -12.03 and -18.03 dB.
        QVERIFY2(near(levels[0] - levels[1], firstGain - secondGain),
                 qPrintable(QStringLiteral("%1 dB and %2 dB").arg(levels[0]).arg(levels[1])));
        QVERIFY2(near(levels[0], untouched + firstGain), qPrintable(QString::number(levels[0])));
        QVERIFY2(near(levels[1], untouched + secondGain), qPrintable(QString::number(levels[1])));
    }
};

// TavuneAudio over a real player.
class TestTavuneAudio : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<MpvPlayer> m_player;
    std::unique_ptr<TavuneAudio> m_audio;
    // Holds a copy for each transportStateChanged, so a state that is soon replaced can still be
    // examined afterwards.
    QList<TransportState> m_states;

    QString file(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    TavuneAudio& audio() { return *m_audio; }
    const PlayerState& state() { return m_player->state(); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        for (const Wav& w : Files)
            QVERIFY(writeSineWav(file(w.name), w.seconds, w.sampleRate));
    }

    void init() {
        m_player = std::make_unique<MpvPlayer>();
        m_audio = std::make_unique<TavuneAudio>(m_player.get());
        // The same test object serves all tests, so states recorded by the one before would
        // otherwise still be here.
        m_states.clear();
        connect(m_audio.get(), &TavuneAudio::transportStateChanged, this,
                [this] { m_states.append(m_audio->transportState()); });
    }

    void cleanup() {
        // m_audio was given a plain pointer to the player, so it has to go first.
        m_audio.reset();
        m_player.reset();
    }

    void initialValues() {
        QVERIFY(!audio().nowPlaying());
        const TransportState& t = audio().transportState();
        QCOMPARE(t.processing, TransportState::Processing::Idle);
        QCOMPARE(t.playing, false);
        QVERIFY(t.controls.isEmpty());
        // An unset optional, which is not the same as a list without entries.
        QVERIFY(!t.compactActionIndices);
        QVERIFY(t.systemActions.isEmpty());
        QCOMPARE(t.positionUs, 0);
        QCOMPARE(t.speed, 1.0);
    }

    void nowPlayingGetsItsDurationAfterOpen() {
        QSignalSpy nowPlaying(m_audio.get(), &TavuneAudio::nowPlayingChanged);
        QSignalSpy durations(m_player.get(), &MpvPlayer::durationChanged);

        // Durations before any open leave nowPlaying empty.
        await(m_player->open(file("a.wav")));
        QTRY_VERIFY_WITH_TIMEOUT(durations.count() > 0 && state().durationUs == us(2.0), Wait);
        QVERIFY(!audio().nowPlaying());
        QCOMPARE(nowPlaying.count(), 0);

        // Not awaited yet: what is checked next must have happened inside the call, before the
        // event loop runs again.
        auto task = audio().open(file("three.wav"), "t1", "Title", "Artist", "");
        // Published before the player even starts.
        QCOMPARE(nowPlaying.count(), 1);
        QVERIFY(audio().nowPlaying());
        // Unset until three.wav is loaded; the 2 seconds of a.wav, still the player's last known
        // length, must not be taken over.
        QVERIFY(!audio().nowPlaying()->durationUs);
        await(std::move(task));

        QTRY_COMPARE_WITH_TIMEOUT(audio().nowPlaying()->durationUs, us(3.0), Wait);
        const NowPlaying& n = *audio().nowPlaying();
        QCOMPARE(n.id, "t1");
        QCOMPARE(n.title, "Title");
        QCOMPARE(n.artist, "Artist");
        QCOMPARE(n.album, "");
        QVERIFY(n.playable);
    }

    // Stopping forgets the source's length; the track described keeps its
    // own (the stop comes before the next track is opened, and the media
    // controls must not get the track before back with no length meanwhile).
    void aStopLeavesTheDescriptionAlone() {
        await(audio().open(file("three.wav"), "t1", "Title", "Artist", ""));
        QTRY_COMPARE_WITH_TIMEOUT(audio().nowPlaying()->durationUs, us(3.0), Wait);
        // The spies are made once the description has its duration, so whatever they count was
        // caused by the stop.
        QSignalSpy nowPlaying(m_audio.get(), &TavuneAudio::nowPlayingChanged);
        QSignalSpy durations(m_player.get(), &MpvPlayer::durationChanged);
        await(audio().stop());
        // The reset has to have arrived before nowPlaying is counted; checked sooner, the count
        // could be 0 just because nothing had been delivered yet.
        QTRY_VERIFY_WITH_TIMEOUT(!durations.isEmpty(), Wait);
        QCOMPARE(durations.last().first().toLongLong(), 0);
        QCOMPARE(nowPlaying.count(), 0);
    }

    void transportStateDescribesThePlayer() {
        await(audio().open(file("short.wav"), "t", "T", "A", "Al"));
        QTRY_VERIFY_WITH_TIMEOUT(audio().transportState().positionUs > 0 &&
                                     audio().transportState().processing ==
                                         TransportState::Processing::Ready,
                                 Wait);
        {
            const TransportState& t = audio().transportState();
            QVERIFY(t.playing);
            QCOMPARE(t.controls,
                     (QList<QPair<MediaAction, QString>>{{MediaAction::SkipToPrevious, "Previous"},
                                                         {MediaAction::Pause, "Pause"},
                                                         {MediaAction::SkipToNext, "Next"}}));
            QCOMPARE(t.systemActions, QSet<MediaAction>{MediaAction::Seek});
            // Positions in the controls list above: previous, pause and next.
            QCOMPARE(t.compactActionIndices, (QList<int>{0, 1, 2}));
            QCOMPARE(t.speed, 1.0);
        }

        await(audio().pause());
        QTRY_COMPARE_WITH_TIMEOUT(audio().transportState().playing, false, Wait);
        // The middle control offers the opposite of what the player is doing: Pause while it
        // plays, Play while it is paused. Its place in the list stays the same.
        QCOMPARE(audio().transportState().controls.value(1),
                 qMakePair(MediaAction::Play, QStringLiteral("Play")));

        await(audio().play());
        QTRY_VERIFY_WITH_TIMEOUT(state().completed, Wait);
        // The end arrives with the last position and playing events.
        QTRY_COMPARE_WITH_TIMEOUT(audio().transportState().processing,
                                  TransportState::Processing::Completed, Wait);
        QCOMPARE(audio().transportState().playing, false);

        // Seeking leaves the completed state but does not resume, as seekAfterTheEndStaysThere()
        // shows for the player, so the position can be compared closely.
        await(audio().seek(us(0.25)));
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(audio().transportState().positionUs - us(0.25)) < 1000, Wait);
        QCOMPARE(audio().transportState().processing, TransportState::Processing::Ready);
    }

    void stopPublishesIdleThenReady() {
        await(audio().open(file("three.wav"), "t", "T", "A", ""));
        // A position well above 0, and below it a rate other than 1, make the values kept in the
        // idle state distinguishable from the initial ones.
        QTRY_VERIFY_WITH_TIMEOUT(audio().transportState().positionUs > us(0.2), Wait);
        await(m_player->setRate(1.25));
        QTRY_COMPARE_WITH_TIMEOUT(audio().transportState().speed, 1.25, Wait);

        const qsizetype mark = m_states.size();
        await(audio().stop());
        // The idle state is soon replaced, so it is looked up among the recorded states;
        // transportState() may already show the one after it.
        const auto idle =
            std::find_if(m_states.cbegin() + mark, m_states.cend(), [](const auto& t) {
                return t.processing == TransportState::Processing::Idle;
            });
        QVERIFY(idle != m_states.cend());
        // There is a state before it even if idle is the first after the mark, because the
        // position could only advance through states recorded earlier.
        const TransportState& before = *(idle - 1);
        // stop() first publishes the last known state with only processing and playing changed.
        // Position, buffered position, speed and controls carry over, and the zeros follow with
        // the player's own events.
        QCOMPARE(idle->playing, false);
        QCOMPARE(idle->positionUs, before.positionUs);
        QVERIFY(idle->positionUs > 0);
        QCOMPARE(idle->bufferedPositionUs, before.bufferedPositionUs);
        QCOMPARE(idle->speed, 1.25);
        QCOMPARE(idle->controls, before.controls);

        // Then the player's reset values arrive and replace it.
        QTRY_VERIFY_WITH_TIMEOUT(audio().transportState().processing ==
                                         TransportState::Processing::Ready &&
                                     audio().transportState().positionUs == 0,
                                 Wait);
        QCOMPARE(audio().transportState().playing, false);
    }
};

// Qt Test's ready-made main macros run a single test class, so the two classes here are run by
// hand.
int main(int argc, char** argv) {
    // One application serves both classes and has to exist before them, since events and timers
    // depend on it. No GUI is needed.
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        TestAudio t;
        // qExec() returns a non-zero value when tests fail. Combining the results with OR keeps a
        // failure of the first class even if the second passes, and the second runs either way.
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        // The block around the first object has destroyed it by now, together with its temporary
        // directory, so the classes share no files.
        TestTavuneAudio t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "tst_audio.moc"
