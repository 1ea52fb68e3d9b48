// Whole-process start-up and memory of the player, against the baseline
// window measured in the same round: time from spawn to the window's first
// frame ("mapped") and to the controller's ready, in demo mode and with the
// large cache, each also as what it adds to the baseline's first frame, and
// resident memory 5 s after ready (after mapped for the baseline). The player prints its marks when
// TAVUNE_STARTUP_MARKS is set.
//
//   bench_launch <rounds> <baseline> <player> <demo XDG_DATA_HOME> <demo XDG_CONFIG_HOME>
//
// The large cache is whatever the inherited environment's folders hold
// (bench_makecache prepares it). Prints one "sample <name> <value>" line
// per measurement.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <cstdio>
#include <optional>

namespace {

struct Launch {
    double mapped = -1;
    double ready = -1;
    double rssMb = -1;
};

double residentMb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Starts the program, waits for its marks ("ready" only when `wantReady`),
// measures memory `settleMs` after the last mark, and ends it.
std::optional<Launch> launch(const QString& program, const QProcessEnvironment& env, bool wantReady,
                             int settleMs) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardErrorFile(QProcess::nullDevice());
    Launch l;
    QElapsedTimer clock;
    clock.start();
    p.start(program, {});
    QByteArray out;
    while ((l.mapped < 0 || (wantReady && l.ready < 0)) && clock.elapsed() < 20000) {
        if (!p.waitForReadyRead(20000 - int(clock.elapsed())))
            break;
        const double now = double(clock.nsecsElapsed()) / 1e6;
        out += p.readAllStandardOutput();
        if (l.mapped < 0 && out.contains("mapped\n"))
            l.mapped = now;
        if (l.ready < 0 && out.contains("ready\n"))
            l.ready = now;
    }
    std::optional<Launch> result;
    if (l.mapped >= 0 && (!wantReady || l.ready >= 0)) {
        if (settleMs > 0) {
            QThread::msleep(settleMs);
            l.rssMb = residentMb(p.processId());
        }
        result = l;
    }
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
    }
    return result;
}

void sample(const char* name, double value) {
    std::printf("sample %s %.3f\n", name, value);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 6) {
        std::fprintf(stderr, "usage: bench_launch <rounds> <baseline> <player> <demo data home> "
                             "<demo config home>\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const QString baseline = QString::fromLocal8Bit(argv[2]);
    const QString player = QString::fromLocal8Bit(argv[3]);
    QProcessEnvironment large = QProcessEnvironment::systemEnvironment();
    large.insert(QStringLiteral("TAVUNE_STARTUP_MARKS"), QStringLiteral("1"));
    QProcessEnvironment demo = large;
    demo.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromLocal8Bit(argv[4]));
    demo.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromLocal8Bit(argv[5]));

    // Twice each before measuring: the demo library is seeded on its first
    // start, the files are in the page cache and the shader caches are
    // written for every round alike.
    for (int warm = 0; warm < 2; ++warm) {
        launch(baseline, large, false, 0);
        launch(player, demo, true, 0);
        launch(player, large, true, 0);
    }

    for (int round = 0; round < rounds; ++round) {
        const auto base = launch(baseline, large, false, 5000);
        const auto inDemo = launch(player, demo, true, 0);
        const auto withCache = launch(player, large, true, 5000);
        if (!base || !inDemo || !withCache) {
            std::fprintf(stderr, "round %d: a program did not show its window or get ready\n",
                         round);
            return 1;
        }
        sample("baseline_mapped_ms", base->mapped);
        sample("demo_mapped_ms", inDemo->mapped);
        sample("demo_ready_ms", inDemo->ready);
        sample("large_mapped_ms", withCache->mapped);
        sample("large_ready_ms", withCache->ready);
        sample("demo_mapped_ratio", inDemo->mapped / base->mapped);
        sample("large_mapped_ratio", withCache->mapped / base->mapped);
        // What the player adds to the smallest window's start, in the same
        // round: unlike a ratio to a start of 50–170 ms, it stays put when a
        // loaded machine slows both.
        sample("demo_mapped_over_baseline_ms", inDemo->mapped - base->mapped);
        sample("large_mapped_over_baseline_ms", withCache->mapped - base->mapped);
        sample("large_ready_over_baseline_ms", withCache->ready - base->mapped);
        sample("baseline_rss_mb", base->rssMb);
        sample("large_rss_mb", withCache->rssMb);
        sample("large_rss_over_baseline_mb", withCache->rssMb - base->rssMb);
    }
    return 0;
}
