// A full refresh of 5,000 tracks and 50 playlists against the fake server on
// loopback: wall time end to end, and CPU time of the UI thread.
#include "fakeserverprocess.h"
#include "support/await.h"
#include "support/controllerharness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// Signs one controller in to a server process started here, then times refreshes in a loop. Each
// round puts a monotonic clock and this thread's CPU clock around the awaited call, so time spent
// waiting or on other threads shows in the wall figure alone. The samples collect in two vectors,
// which the closing summary reduces to median, minimum and maximum.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Sorts its own copy, so the caller's samples keep their order. Seven samples give index 3, the
// true middle; four give index 2, the upper of the two middle values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;

    QProcess server;
    const QString base = startFakeServer(server, 5000, 50);

    ControllerHarness harness;
    AppController& c = harness.start();
    c.ticker.stop();
    // Signing in runs the first refresh, which fills the cache.
    if (!await(c.login(base, "anna", kBenchPassword, false)) || c.tracks.size() != 5000) {
        std::fprintf(stderr, "signing in failed: %s\n", qPrintable(c.message));
        return 1;
    }

    std::vector<double> wall, cpu;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = threadCpuMs();
        await(c.refresh());
        // Both readings are taken before the printing below, so output costs no measured time.
        wall.push_back(double(clock.nsecsElapsed()) / 1e6);
        cpu.push_back(threadCpuMs() - cpuBefore);
        std::printf("sample refresh_wall_ms %.3f\nsample refresh_ui_ms %.3f\n", wall.back(),
                    cpu.back());
        // A failure shows in the controller's state, so it is checked after each round, and one
        // failed round ends the run.
        if (!c.online) {
            std::fprintf(stderr, "a refresh failed\n");
            return 1;
        }
    }
    std::printf("refresh of %lld tracks and %lld playlists, %d rounds\n",
                static_cast<long long>(c.tracks.size()), static_cast<long long>(c.mixes.size()),
                rounds);
    std::printf("  end to end: median %.1f ms (min %.1f, max %.1f)\n", median(wall),
                *std::min_element(wall.begin(), wall.end()),
                *std::max_element(wall.begin(), wall.end()));
    std::printf("  UI thread CPU: median %.1f ms (min %.1f, max %.1f)\n", median(cpu),
                *std::min_element(cpu.begin(), cpu.end()),
                *std::max_element(cpu.begin(), cpu.end()));
    harness.stop();
    server.terminate();
    server.waitForFinished();
    return 0;
}
