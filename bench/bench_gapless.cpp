// The join between two tracks of one tone: what the engine writes at the
// boundary, in samples, when the second track waits in the engine (gapless)
// and when it is opened after the first one ended, as the player did for
// every track before. The tone's phase goes on across the two files and only
// its loudness changes, so the second file's first samples can be found in
// the output exactly: a positive figure is samples of silence inserted, a
// negative one samples lost (or overlapped). Also, on the timed null
// output, the pause between the two when the second is opened after the
// first ended, in samples: the silence a listener heard at each join.
//
//   bench_gapless [runs=3]

#include "audio/mpvplayer.h"
#include "support/await.h"
#include "support/tone.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int Rate = 44100;
// The first track is long enough that the second is handed over before the
// fast pcm output has written it all.
constexpr qint64 FirstLength = 5 * Rate;
constexpr qint64 SecondLength = Rate;

// Runs the event loop until `done` holds, for at most 20 s.
template <typename Done> bool waitFor(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

struct Files {
    QString first;
    QString second;
    Tone a{Rate, 441.0, 0.5, 0, FirstLength};
    Tone b{Rate, 441.0, 0.25, FirstLength, SecondLength};
};

// Plays the first file into the second, either handed over ahead or opened
// once the first has ended, as the player did for every track before.
// Returns the time from the first one's end to the second one's first
// reported position in milliseconds when opened (-1 when handed over, or
// when the output was too fast to report a position); nullopt when
// something did not happen in time.
std::optional<double> playBoth(MpvPlayer& player, const Files& f, bool gapless) {
    int advances = 0;
    bool ended = false;
    QElapsedTimer clock;
    double silence = -1;
    const auto c1 = QObject::connect(&player, &MpvPlayer::advanced, [&] { ++advances; });
    const auto c2 = QObject::connect(&player, &MpvPlayer::completedChanged, [&](bool done) {
        if (done)
            ended = true;
    });
    const auto c3 = QObject::connect(&player, &MpvPlayer::positionChanged, [&](qint64 us) {
        if (us > 0 && clock.isValid() && silence < 0)
            silence = double(clock.nsecsElapsed()) / 1e6;
    });
    await(player.setGapless(gapless));
    await(player.open(f.first));
    bool ok = true;
    if (gapless) {
        await(player.setNext(f.second));
        ok = waitFor([&] { return advances == 1; });
    } else {
        ok = waitFor([&] { return ended; });
        ended = false;
        clock.start();
        await(player.open(f.second));
    }
    ok = ok && waitFor([&] { return ended; });
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    QObject::disconnect(c3);
    if (!ok)
        return std::nullopt;
    return silence;
}

template <typename T> void report(const char* what, std::vector<T> v, const char* unit) {
    std::sort(v.begin(), v.end());
    std::printf("%-52s median %7.1f %s  min %7.1f  max %7.1f  (n=%zu)\n", what,
                double(v[v.size() / 2]), unit, double(v.front()), double(v.back()), v.size());
}

// Samples inserted (positive) or lost (negative) where the second file
// begins in the written output; nullopt when a file's samples are not found.
std::optional<qsizetype> joinIn(const QVector<qint16>& pcm, const Files& f) {
    constexpr qsizetype Probe = 2000;
    const QVector<qint16> a = f.a.render().first(Probe);
    const QVector<qint16> b = f.b.render().first(Probe);
    const std::optional<qsizetype> start = findRun(pcm, a, 0, 10 * Rate);
    if (!start)
        return std::nullopt;
    const qsizetype expected = *start + FirstLength;
    const std::optional<qsizetype> second = findRun(pcm, b, expected - Rate / 2, 10 * Rate);
    if (!second)
        return std::nullopt;
    return *second - expected;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = app.arguments().size() > 1 ? app.arguments()[1].toInt() : 3;

    QTemporaryDir dir;
    Files f;
    f.first = dir.filePath(QStringLiteral("first.flac"));
    f.second = dir.filePath(QStringLiteral("second.flac"));
    if (!writeToneFlac(f.first, f.a) || !writeToneFlac(f.second, f.b)) {
        std::fprintf(stderr, "cannot write the tone files\n");
        return 1;
    }

    for (const bool gapless : {false, true}) {
        std::vector<qsizetype> joins;
        for (int i = 0; i < runs; ++i) {
            const QString out = dir.filePath(QStringLiteral("out-%1-%2.pcm").arg(gapless).arg(i));
            qputenv("TAVUNE_AUDIO_OUTPUT", "pcm");
            qputenv("TAVUNE_AUDIO_FILE", out.toLocal8Bit());
            {
                // Going away closes the output, which writes what it holds.
                MpvPlayer player;
                if (!playBoth(player, f, gapless)) {
                    std::fprintf(stderr, "playback did not finish (gapless %d, run %d)\n",
                                 int(gapless), i);
                    return 1;
                }
            }
            const std::optional<qsizetype> join = joinIn(readPcm(out), f);
            if (!join) {
                std::fprintf(stderr, "the tone was not found in %s\n", qPrintable(out));
                return 1;
            }
            joins.push_back(*join);
        }
        report(gapless ? "gapless on: join in the written audio (pcm)"
                       : "gapless off: join in the written audio (pcm)",
               joins, "samples");
    }

    // The pcm output is written as fast as it is made, so a pause between
    // two loads leaves no trace in it. On the timed null output the pause
    // is heard: from the end of the first track to the second's first
    // reported position. Handed over, the output never stops between them.
    qputenv("TAVUNE_AUDIO_OUTPUT", "null");
    qunsetenv("TAVUNE_AUDIO_FILE");
    std::vector<double> silences;
    {
        MpvPlayer player;
        for (int i = 0; i < runs; ++i) {
            const std::optional<double> ms = playBoth(player, f, false);
            if (!ms || *ms < 0) {
                std::fprintf(stderr, "playback did not finish (timed, run %d)\n", i);
                return 1;
            }
            silences.push_back(*ms * Rate / 1000.0);
        }
    }
    report("gapless off: pause at the join (null, timed)", silences, "samples");
    return 0;
}
