// The server's answers, each through the controller operation that reads it:
// refresh (T1, P1, P2, S1, S2, S3), recommend (R1), login (A1),
// searchExternal (D1) and playExternal (D2). An input is a route key on the
// first line and the answer's body after it; every other route answers as
// the fake server does (the "<key>-fakeserver" seeds).

#include "fuzzapp.h"
#include "inprocessnetwork.h"
#include "support/await.h"
#include "support/controllerharness.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

const QString kServer = QStringLiteral("http://127.0.0.1:9");
const QString kPlaybackFailed =
    QStringLiteral("Не удалось воспроизвести трек. Проверь файл и подключение.");
const QString kUnreadableAnswer = QStringLiteral("Сервер ответил непонятно. Попробуй позже.");

ControllerHarness* harness = nullptr;
InProcessNetwork* network = nullptr;
QHash<QString, ScriptedAnswer> fakeServer;

AppController& controller() {
    return *harness->controller();
}

// Whether the sign-in succeeded, and the notice it left as it returned. A
// track that an earlier input started may report its failure at any later
// moment (libmpv logs it from its own threads), so the notice on show once
// the event loop has run on can be that one instead.
QCoro::Task<std::pair<bool, QString>> signIn(AppController& c) {
    const bool signedIn =
        co_await c.login(kServer, QStringLiteral("fuzz"), QStringLiteral("secret"), false);
    co_return std::pair(signedIn, c.message);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzApp(argc, argv);
    const QDir seeds(QStringLiteral(TAVUNE_FUZZ_ANSWERS));
    for (const QString& name : seeds.entryList({QStringLiteral("*-fakeserver")}, QDir::Files)) {
        QFile file(seeds.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            std::abort();
        const QByteArray seed = file.readAll();
        fakeServer.insert(name.section(u'-', 0, 0),
                          {200, "application/json", seed.mid(seed.indexOf('\n') + 1)});
    }
    fakeServer.insert(QStringLiteral("A3"), {200, "application/json", R"({"is_admin":false})"});
    // The preview's audio: the player looks where it leads before the engine
    // opens it (which then fails to connect, as the server is not there).
    fakeServer.insert(QStringLiteral("D3"), {200, "audio/mpeg", "ID3"});
    for (const char* queued : {"T4", "T5", "P4", "E1"})
        fakeServer.insert(QString::fromLatin1(queued), {200, "application/json", "{}"});

    // Signed in to a server that cannot be reached, then given the in-process one.
    harness = new ControllerHarness;
    harness->saveAccount(kServer, QStringLiteral("fuzz"), QStringLiteral("token"));
    harness->start();
    // The once-a-second ticker's checkpoint and its replay of the queue start
    // on their own, 30 s in, and may still be running when an input's
    // operation ends: an input's outcome must not depend on when it runs.
    controller().ticker.stop();
    auto in = std::make_unique<InProcessNetwork>();
    network = in.get();
    controller().http = std::make_unique<HttpClient>(std::move(in));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    if (newline < 0)
        return 0;
    const QString key = QString::fromLatin1(input.left(newline));
    static const QStringList keys{QStringLiteral("T1"), QStringLiteral("P1"), QStringLiteral("P2"),
                                  QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3"),
                                  QStringLiteral("R1"), QStringLiteral("A1"), QStringLiteral("D1"),
                                  QStringLiteral("D2")};
    if (!keys.contains(key))
        return 0;
    network->answers = fakeServer;
    network->answers.insert(key, {200, "application/json", input.mid(newline + 1)});

    AppController& c = controller();
    c.message.clear();
    if (key == u"R1") {
        c.online = true;
        await(c.recommend());
    } else if (key == u"A1") {
        const auto [signedIn, notice] = await(signIn(c));
        // An answer of the wrong shape says so, nothing else.
        FUZZ_CHECK_SEEING(signedIn || notice == kUnreadableAnswer, notice);
    } else if (key == u"D1") {
        c.query = QStringLiteral("night");
        await(c.searchExternal());
        FUZZ_CHECK(!c.externalSearching);
    } else if (key == u"D2") {
        await(c.playExternal(
            ExternalTrack(QStringLiteral("fake-1-1"), QStringLiteral("soundcloud"),
                          QStringLiteral("Broken Dreams"), QStringLiteral("Северный Свет"),
                          QStringLiteral("https://soundcloud.com/fake-1-1"), 286.6)));
        FUZZ_CHECK_SEEING(c.message.isEmpty() || c.message == kUnreadableAnswer ||
                              c.message == kPlaybackFailed,
                          c.message);
        FUZZ_CHECK(!c.resolvingUrl);
    } else {
        await(c.refresh(true));
    }
    // Whatever the answer, no operation is left hanging.
    FUZZ_CHECK(!c.busy && !c.refreshing && !c.switchingAccount && !c.syncing);
    return 0;
}
