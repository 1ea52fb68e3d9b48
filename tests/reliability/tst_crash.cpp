#include "store/localstore.h"
#include "support/await.h"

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
};

int main(int argc, char** argv) {
    if (argc == 4 && qstrcmp(argv[1], "--writer") == 0)
        return writerMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash.moc"
