// Uploads one large file to the fake server on loopback and reports how far
// the process's resident memory rose above where it stood before: chunks are
// read from disk one at a time, so the growth stays far below the file's size.
#include "fakeserverprocess.h"
#include "support/await.h"
#include "support/controllerharness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
qint64 statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Lets VmHWM start again from the current resident size.
void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 200;

    QProcess server;
    const QString base = startFakeServer(server, 50, 2);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.flac"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(1024 * 1024, '\0');
        for (qint64 i = 0; i < megabytes; ++i) {
            for (qsizetype j = 0; j < block.size(); j += 64)
                block[j] = char((i * 131 + j) & 0xff); // not all zeros
            file.write(block);
        }
    }

    ControllerHarness harness;
    harness.pickAudioFiles = [path]() -> QCoro::Task<QStringList> { co_return QStringList{path}; };
    AppController& c = harness.start();
    c.ticker.stop();
    if (!await(c.login(base, "anna", kBenchPassword, false))) {
        std::fprintf(stderr, "signing in failed: %s\n", qPrintable(c.message));
        return 1;
    }

    const qint64 before = statusKb("VmRSS");
    resetPeak();
    QElapsedTimer clock;
    clock.start();
    await(c.uploadFiles());
    const double seconds = double(clock.elapsed()) / 1000.0;
    const qint64 peak = statusKb("VmHWM");
    if (!c.message.startsWith(QStringLiteral("Добавлено файлов"))) {
        std::fprintf(stderr, "the upload failed: %s\n", qPrintable(c.message));
        return 1;
    }
    std::printf("upload of %lld MB: %.1f s, resident before %.1f MB, peak during %.1f MB, "
                "growth %.1f MB\n",
                static_cast<long long>(megabytes), seconds, double(before) / 1024,
                double(peak) / 1024, double(peak - before) / 1024);
    harness.stop();
    server.terminate();
    server.waitForFinished();
    return 0;
}
