// Process start to the controller's `ready` in demo mode, first start (an
// empty application-support folder: seeding the demo library) and second
// start (loading it from the store). The parent times children of itself
// from spawn to the line "ready", so loading the libraries counts too.
#include "audio/mpvplayer.h"
#include "audio/tavuneaudio.h"
#include "controller/appcontroller.h"
#include "support/await.h"
#include "support/fakesecretstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <cstdio>

namespace {

// One executable plays two roles. The parent starts itself again with `--child` and a folder; the
// child builds a controller on that folder, prints one line once it is initialized, and exits.
// Each round spawns twice on one fresh folder, and the order matters: the second child finds what
// the first one stored.
int child(int argc, char** argv, const QString& supportDir) {
    QGuiApplication app(argc, argv);
    // Has to come after the application object, because Qt sets the locale from the environment on
    // Unix, and libmpv needs the C numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    MpvPlayer player;
    TavuneAudio audio(&player);
    Platform platform{std::make_shared<FakeSecretStore>(),
                      std::make_shared<Preferences>(supportDir + "/preferences.ini"),
                      supportDir,
                      QStringLiteral(TAVUNE_ASSET_ROOT),
                      {},
                      {}};
    AppController controller(&audio, platform);
    await(controller.initialize());
    std::printf("ready %lld\n", static_cast<long long>(controller.tracks.size()));
    // Output to a pipe is buffered in full, so without the flush the line would reach the parent
    // only at exit, and the teardown would be timed too.
    std::fflush(stdout);
    return controller.tracks.size() == 6 ? 0 : 1;
}

double spawn(const QString& self, const QString& supportDir) {
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(self, {"--child", supportDir});
    while (p.waitForReadyRead(10000)) {
        if (p.readAll().contains("ready"))
            break;
    }
    // Taken before waiting for the exit, which keeps the child's shutdown out of the figure.
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    // The child has to be gone before the next one opens the same folder.
    p.waitForFinished();
    return ms;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // Decided before any application object exists, since the child makes a QGuiApplication and a
    // process can hold only one.
    if (argc == 3 && QByteArray(argv[1]) == "--child")
        return child(argc, argv, QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> first, second;
    for (int i = 0; i < 7; ++i) {
        // Lives for one round and is deleted with its contents, so every first start begins empty.
        QTemporaryDir dir;
        first.push_back(spawn(self, dir.path()));
        second.push_back(spawn(self, dir.path()));
    }
    auto report = [](const char* what, const std::vector<double>& v) {
        std::printf("%-36s median %6.1f ms  (min %6.1f, max %6.1f)\n", what, median(v),
                    *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    };
    report("process start to ready, first start", first);
    report("process start to ready, second start", second);
    return 0;
}
