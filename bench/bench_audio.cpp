// How long a click on a downloaded track takes to become sound: the time from
// MpvPlayer::open() of a local WAV file until the player reports playing and a
// position past 0. Run with TAVUNE_AUDIO_OUTPUT=null for figures that do not
// depend on the sound device.
//
//   bench_audio [runs=20] [file.wav]

#include "audio/mpvplayer.h"
#include "support/await.h"
#include "support/wav.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Timing {
    double sound = -1;  // until the streams say "playing, position > 0"
    double opened = -1; // until open() completed, libmpv's replies included
};

// Milliseconds from the call to open(); negative when that did not happen
// within 10 s.
Timing timeToSound(MpvPlayer& player, const QString& file) {
    QEventLoop loop;
    // When a file still plays, its positions count only after open() reset
    // the position to 0.
    bool reset = player.state().positionUs == 0;
    bool moved = false;
    QElapsedTimer clock;
    Timing t;
    const auto now = [&] { return static_cast<double>(clock.nsecsElapsed()) / 1e6; };
    const auto check = [&] {
        if (player.state().playing && moved && t.sound < 0) {
            t.sound = now();
            loop.quit();
        }
    };
    const auto c1 = QObject::connect(&player, &MpvPlayer::playingChanged, check);
    const auto c2 = QObject::connect(&player, &MpvPlayer::positionChanged, [&](qint64 us) {
        if (us == 0)
            reset = true;
        else if (reset)
            moved = true;
        check();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    const auto opening = [&](QCoro::Task<> open) -> QCoro::Task<> {
        co_await open;
        t.opened = now();
    };
    clock.start();
    auto task = opening(player.open(file));
    loop.exec();
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    if (!task.isReady())
        await(std::move(task));
    return t;
}

void report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const double median =
        ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
    std::printf("%-34s median %7.2f ms  min %7.2f  max %7.2f  (n=%zu)\n", what, median, ms.front(),
                ms.back(), ms.size());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 ? args[1].toInt() : 20;

    QTemporaryDir dir;
    QString file = args.size() > 2 ? args[2] : dir.filePath(QStringLiteral("tone.wav"));
    if (args.size() <= 2 && !writeSineWav(file, 10.0, 44100, 2)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }
    std::printf("file %s, audio output %s\n", qPrintable(file),
                qEnvironmentVariableIsSet("TAVUNE_AUDIO_OUTPUT")
                    ? qgetenv("TAVUNE_AUDIO_OUTPUT").constData()
                    : "(libmpv default)");

    // The first open also waits for libmpv's initialisation and opens the
    // audio output.
    QElapsedTimer cold;
    cold.start();
    MpvPlayer player;
    const double first = timeToSound(player, file).sound;
    std::printf("%-34s %7.2f ms (construction included: %.2f ms)\n", "first open after start",
                first, static_cast<double>(cold.nsecsElapsed()) / 1e6);

    std::vector<double> fromStopped;
    std::vector<double> opened;
    std::vector<double> replacing;
    for (int i = 0; i < runs; ++i) {
        await(player.stop());
        const Timing t = timeToSound(player, file);
        fromStopped.push_back(t.sound);
        opened.push_back(t.opened);
    }
    for (int i = 0; i < runs; ++i)
        replacing.push_back(timeToSound(player, file).sound); // the previous run still plays
    await(player.stop());

    if (std::ranges::any_of(fromStopped, [](double v) { return v < 0; }) ||
        std::ranges::any_of(opened, [](double v) { return v < 0; }) ||
        std::ranges::any_of(replacing, [](double v) { return v < 0; })) {
        std::fprintf(stderr, "a run did not start playing within 10 s\n");
        return 1;
    }
    report("open() from stopped → sound", fromStopped);
    report("open() from stopped → completed", opened);
    report("open() replacing a playing file", replacing);
    return 0;
}
