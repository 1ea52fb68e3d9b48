// Prepares the player's large cache for the start-up benchmarks, in the
// folders of the environment it runs in (HOME, XDG_DATA_HOME and
// XDG_CONFIG_HOME of a throwaway home, a keyring on a private session bus):
// preferences naming a server and a user, a token in the keyring and the
// account's store filled with the large library of a fixed seed. The server
// is unreachable, so the player becomes ready from the cache.
//
//   bench_makecache <server> <username>
#include "audio/mpvplayer.h"
#include "audio/tavuneaudio.h"
#include "controller/appcontroller.h"
#include "largelibrary.h"
#include "support/await.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>

#include <clocale>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The player's own name, so the folders are the player's.
    QCoreApplication::setApplicationName(QStringLiteral("tavune"));
    std::setlocale(LC_NUMERIC, "C");
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_makecache <server> <username>\n");
        return 2;
    }
    const QString server = QString::fromLocal8Bit(argv[1]);
    const QString username = QString::fromLocal8Bit(argv[2]);

    Platform platform = Platform::system();
    platform.preferences->setValue(QStringLiteral("server"), server);
    platform.preferences->setValue(QStringLiteral("username"), username);
    try {
        // A made-up token in the throwaway keyring.
        await(platform.secureStorage->write(QStringLiteral("token"),
                                            QStringLiteral("bench-token-not-a-secret")));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the keyring is not reachable: %s\n", e.what());
        return 1;
    }

    MpvPlayer player;
    TavuneAudio audio(&player);
    AppController c(&audio, platform);
    c.ticker.stop();
    c.server = server;
    c.username = username;
    c.demo = false;
    QDir().mkpath(c.accountFolder());
    c.store = LocalStore::open(c.accountFolder());
    fillLargeLibrary(c);
    await(saveLibrary(c));
    await(c.store->close());
    std::printf("cache: %s (%lld tracks, %lld playlists, %zu events, %zu embeddings)\n",
                qPrintable(c.accountFolder()), static_cast<long long>(c.tracks.size()),
                static_cast<long long>(c.mixes.size()), c.events.size(), c.embeddings.size());
    return 0;
}
