#include "controller/appcontroller.h"
#include "store/localstore.h"
#include "support/await.h"
#include "support/controllerharness.h"
#include "support/fakesecretstore.h"
#include "support/fixtures.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>

namespace {

constexpr int kKeys = 8;
constexpr int kReplaced = 5;

// The value written for one generation: its padding is derived from the
// generation, so a torn or mixed value shows.
Json valueFor(qint64 gen) {
    return JsonObject{{"gen", Json(gen)},
                      {"pad", Json(QString(int(500 + gen % 4000), QChar(u'a' + int(gen % 26))))}};
}

bool isWhole(const Json& value) {
    if (!value.isObject() || !value[u"gen"].isNumber())
        return false;
    const qint64 gen = value[u"gen"].toInt64();
    return value[u"pad"].isString() && value[u"pad"].toString() == valueFor(gen)[u"pad"].toString();
}

// The writer: writes keys and queues actions as fast as the store takes them,
// and reports each one on stdout only after the store said it was done.
QCoro::Task<> writeForever(LocalStore& store, qint64 gen) {
    for (;; ++gen) {
        const QString key = "k" + QString::number(gen % kKeys);
        co_await store.write(key, valueFor(gen));
        std::printf("W %s %lld\n", qPrintable(key), static_cast<long long>(gen));
        if (gen % 3 == 0) {
            const QString id = "q-" + QString::number(gen);
            co_await store.enqueue(id, "POST", "/api/events", valueFor(gen));
            std::printf("Q %s %lld\n", qPrintable(id), static_cast<long long>(gen));
        } else {
            // Replacing an action keeps its place; its payload is the newest.
            const QString id = "r-" + QString::number(gen % kReplaced);
            co_await store.enqueue(id, "PUT", "/api/playlists/x", valueFor(gen));
            std::printf("R %s %lld\n", qPrintable(id), static_cast<long long>(gen));
        }
        std::fflush(stdout);
    }
}

int writerMain(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    auto store = LocalStore::open(QString::fromLocal8Bit(argv[2]));
    std::printf("ready\n");
    std::fflush(stdout);
    auto task = writeForever(*store, QByteArray(argv[3]).toLongLong());
    return app.exec();
}

// The library an editor starts from: trk-000000 neither liked nor hidden,
// trk-000001 liked, trk-000002 and trk-000003 hidden, and one playlist.
void prepareLibrary(AppController& c) {
    c.tracks = sampleLibrary(4);
    for (qsizetype i = 0; i < c.tracks.size(); ++i)
        c.tracks[i] = c.tracks[i].copy(true, i == 1);
    c.hidden = {c.tracks[2].id(), c.tracks[3].id()};
    c.mixes = {Mix("m1", "Вечер", {c.tracks[0].id()})};
    await(c._persistTracks());
    await(
        c.store->write("hidden", Json(JsonArray{Json(c.tracks[2].id()), Json(c.tracks[3].id())})));
    await(c.store->write("mixes", Json(JsonArray{c.mixes[0].toJson()})));
}

// The editor: signs in to a server that does not answer, so every edit stays
// queued, makes one edit, and dies right after the edit's first step reached
// the file. What it leaves must be the whole edit or none of it.
int editorMain(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[2]);
    const QByteArray edit = argv[3];
    auto secrets = std::make_shared<FakeSecretStore>();
    secrets->entries.insert("token", "secret");
    auto preferences = std::make_shared<Preferences>(root + "/preferences.ini");
    preferences->setValue("server", "http://127.0.0.1:9");
    preferences->setValue("username", "anna");
    AppController c(testAudio(),
                    Platform{secrets, preferences, root + "/support", QString(), {}, {}});
    await(c.initialize());
    c.ticker.stop();
    prepareLibrary(c);
    std::printf("ready %s\n", qPrintable(*c.dataDir));
    std::fflush(stdout);

    const Track& plain = c.tracks[0];
    const Track& liked = c.tracks[1];
    const Track& hidden = c.tracks[2];
    const Mix mix = c.mixes[0];
    // Each call posts its first store operation before it returns; the kill
    // is posted after it, so it runs on the store's thread as soon as that
    // operation is done, before anything the edit would post next.
    std::optional<QCoro::Task<>> editing;
    if (edit == "like")
        editing = c.toggleLike(plain);
    else if (edit == "unlike")
        editing = c.toggleLike(liked);
    else if (edit == "like a hidden track")
        editing = c.toggleLike(hidden);
    else if (edit == "hide")
        editing = c.hideTrack(plain);
    else if (edit == "hide a liked track")
        editing = c.hideTrack(liked);
    else if (edit == "reset hidden")
        editing = c.resetHidden();
    else if (edit == "add to a playlist")
        editing = c.addToMix(mix, liked);
    else if (edit == "remove from a playlist")
        editing = c.removeFromMix(mix, plain);
    else
        qFatal("unknown edit %s", edit.constData());
    auto kill = c.store->after([] { return ::raise(SIGKILL); });
    return app.exec();
}

} // namespace

// A process writing through the store is killed at random moments; whatever
// it was told had been stored must be there afterwards, and nothing torn.
class TestCrash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedWritersLoseNothingReported() {
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        QTemporaryDir dir;
        QMap<QString, qint64> written;  // key -> newest generation reported
        QSet<QString> queued;           // unique actions reported
        QMap<QString, qint64> replaced; // replaced action -> newest generation reported
        int reports = 0;

        for (int round = 0; round < 50; ++round) {
            QProcess writer;
            writer.start(QCoreApplication::applicationFilePath(),
                         {"--writer", dir.path(), QString::number(qint64(round) * 10000000)});
            QVERIFY(writer.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(writer.canReadLine(), 10000);
            // Each round dies at another point of its work.
            QTest::qWait(int(random.bounded(10, 250)));
            ::kill(pid_t(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished());
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

            // A line cut short by the kill is not a report.
            QList<QByteArray> lines = writer.readAllStandardOutput().split('\n');
            lines.removeLast();
            for (const QByteArray& line : std::as_const(lines)) {
                const QList<QByteArray> f = line.split(' ');
                if (f.size() != 3)
                    continue;
                ++reports;
                const QString id = QString::fromLatin1(f[1]);
                const qint64 gen = f[2].toLongLong();
                if (f[0] == "W")
                    written[id] = gen;
                else if (f[0] == "Q")
                    queued.insert(id);
                else
                    replaced[id] = gen;
            }

            auto store = LocalStore::open(dir.path());
            for (int k = 0; k < kKeys; ++k) {
                const QString key = "k" + QString::number(k);
                const std::optional<Json> value = await(store->read(key));
                if (!written.contains(key))
                    continue;
                QVERIFY2(value, qPrintable(key + " is gone after round " + QString::number(round)));
                QVERIFY2(isWhole(*value), qPrintable(key + " is torn"));
                // The reported value, or a newer one whose report the kill cut off.
                QVERIFY((*value)[u"gen"].toInt64() >= written[key]);
            }
            QSet<QString> present;
            for (const PendingAction& a : await(store->pending())) {
                present.insert(a.id);
                const Json payload = Json::parse(a.payload.toUtf8());
                QVERIFY2(isWhole(payload), qPrintable(a.id + " has a torn payload"));
                if (replaced.contains(a.id))
                    QVERIFY(payload[u"gen"].toInt64() >= replaced[a.id]);
            }
            for (const QString& id : std::as_const(queued))
                QVERIFY2(present.contains(id), qPrintable(id + " was reported queued but is gone"));
            for (auto it = replaced.cbegin(); it != replaced.cend(); ++it)
                QVERIFY2(present.contains(it.key()), qPrintable(it.key() + " is gone"));
            await(store->close());
        }
        qInfo("50 kills, %d completed operations reported, %lld queued actions, all present",
              reports, static_cast<long long>(queued.size() + replaced.size()));
    }

    // An edit of likes, hidden tracks or playlists is stored together with
    // the actions it queues: a kill between the two would leave, say, a like
    // saved but not queued, and the next refresh would take the server's
    // older state over it.
    void aKilledEditLeavesAllOrNothing_data() {
        QTest::addColumn<QString>("edit");
        QTest::newRow("like") << "like";
        QTest::newRow("unlike") << "unlike";
        QTest::newRow("like a hidden track") << "like a hidden track";
        QTest::newRow("hide") << "hide";
        QTest::newRow("hide a liked track") << "hide a liked track";
        QTest::newRow("reset hidden") << "reset hidden";
        QTest::newRow("add to a playlist") << "add to a playlist";
        QTest::newRow("remove from a playlist") << "remove from a playlist";
    }
    void aKilledEditLeavesAllOrNothing() {
        QFETCH(QString, edit);
        QTemporaryDir root;
        QProcess editor;
        editor.start(QCoreApplication::applicationFilePath(), {"--editor", root.path(), edit});
        QVERIFY(editor.waitForStarted());
        QVERIFY(editor.waitForFinished(30000));
        QCOMPARE(editor.exitStatus(), QProcess::CrashExit);
        const QList<QByteArray> lines = editor.readAllStandardOutput().split('\n');
        const auto ready = std::find_if(lines.cbegin(), lines.cend(),
                                        [](const QByteArray& l) { return l.startsWith("ready "); });
        QVERIFY(ready != lines.cend());

        auto store = LocalStore::open(QString::fromLocal8Bit(ready->mid(6)));
        const std::optional<Json> tracks = await(store->read("tracks"));
        const std::optional<Json> hiddenIds = await(store->read("hidden"));
        const std::optional<Json> mixes = await(store->read("mixes"));
        QHash<QString, bool> likes;
        for (const Json& t : tracks->toArray())
            likes.insert(t[u"id"].toString(), t[u"liked"].toBool());
        QSet<QString> hidden;
        for (const Json& id : hiddenIds->toArray())
            hidden.insert(id.toString());
        const QStringList mix = Mix::fromJson(mixes->toArray().at(0)).trackIds();
        QHash<QString, bool> queued;
        for (const PendingAction& a : await(store->pending()))
            queued.insert(a.id, a.id.startsWith(u"mix-") ||
                                    Json::parse(a.payload.toUtf8())[u"enabled"].toBool());
        await(store->close());

        const QString plain = sampleTrack(0).id(), liked = sampleTrack(1).id(),
                      hiddenOne = sampleTrack(2).id(), hiddenTwo = sampleTrack(3).id();
        // Each fact is true when the file shows that part of the edit.
        QMap<QString, bool> facts;
        if (edit == "like") {
            facts = {{"liked", likes.value(plain)}, {"like queued", queued.value("like-" + plain)}};
        } else if (edit == "unlike") {
            facts = {{"unliked", !likes.value(liked)},
                     {"unlike queued",
                      queued.contains("like-" + liked) && !queued.value("like-" + liked)}};
        } else if (edit == "like a hidden track") {
            facts = {{"liked", likes.value(hiddenOne)},
                     {"shown", !hidden.contains(hiddenOne)},
                     {"like queued", queued.value("like-" + hiddenOne)},
                     {"showing queued",
                      queued.contains("hide-" + hiddenOne) && !queued.value("hide-" + hiddenOne)}};
        } else if (edit == "hide") {
            facts = {{"hidden", hidden.contains(plain)},
                     {"hiding queued", queued.value("hide-" + plain)}};
        } else if (edit == "hide a liked track") {
            facts = {{"hidden", hidden.contains(liked)},
                     {"unliked", !likes.value(liked)},
                     {"hiding queued", queued.value("hide-" + liked)},
                     {"unlike queued",
                      queued.contains("like-" + liked) && !queued.value("like-" + liked)}};
        } else if (edit == "reset hidden") {
            facts = {{"none hidden", hidden.isEmpty()},
                     {"first showing queued", queued.contains("hide-" + hiddenOne)},
                     {"second showing queued", queued.contains("hide-" + hiddenTwo)}};
        } else if (edit == "add to a playlist") {
            facts = {{"added", mix == QStringList{plain, liked}},
                     {"change queued", queued.contains("mix-m1")}};
        } else {
            facts = {{"removed", mix.isEmpty()}, {"change queued", queued.contains("mix-m1")}};
        }
        QStringList shown;
        for (auto it = facts.cbegin(); it != facts.cend(); ++it)
            shown << it.key() + (it.value() ? ": yes" : ": no");
        const int done = int(std::count(facts.cbegin(), facts.cend(), true));
        QVERIFY2(done == 0 || done == facts.size(), qPrintable(shown.join(", ")));
    }
};

int main(int argc, char** argv) {
    if (argc == 4 && qstrcmp(argv[1], "--writer") == 0)
        return writerMain(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--editor") == 0)
        return editorMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash.moc"
