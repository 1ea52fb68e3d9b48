/*
 * Starts the real player binary as child processes and checks how copies sharing one data folder,
 * or using separate ones, treat each other. Each test launches players with a shared home but its
 * own data folder, waits for the ready line on stdout, and then judges them by exit status, output
 * and process state. A player must be ready before the test starts a rival or kills it, or the
 * result would depend on timing.
 */
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

// The real player, offscreen and silent, over a home folder of the test's.
std::unique_ptr<QProcess> startPlayer(const QString& home, const QString& dataHome) {
    // The caller owns the process: if a check returns early, the QProcess destructor kills a
    // player still running.
    auto player = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", dataHome);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TAVUNE_AUDIO_OUTPUT", "null");
    env.insert("TAVUNE_STARTUP_MARKS", "1");
    env.insert("QT_LOGGING_RULES", "tavune.instance.info=true");
    env.remove("DBUS_SESSION_BUS_ADDRESS"); // stays off the desktop's bus
    player->setProcessEnvironment(env);
    player->start(QStringLiteral(TAVUNE_PLAYER), {});
    return player;
}

// Output is gathered across reads because "ready\n" may arrive in pieces. Gives up after about 30
// seconds, or sooner if the player exits.
bool becomesReady(QProcess& player) {
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000 && player.state() != QProcess::NotRunning) {
        player.waitForReadyRead(200);
        out += player.readAllStandardOutput();
        if (out.contains("ready\n"))
            return true;
    }
    return false;
}

void stop(QProcess& player) {
    player.terminate();
    if (!player.waitForFinished(10000))
        player.kill();
    // Returns at once if the player has already ended; after a kill it waits for the process to be
    // gone.
    player.waitForFinished();
}

} // namespace

// One player per data folder: the program itself, started more than once.
class TestSingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

private Q_SLOTS:
    void aSecondStartHandsOverAndExits() {
        const QString data = m_home.filePath("data");
        auto first = startPlayer(m_home.path(), data);
        QVERIFY(becomesReady(*first));

        auto second = startPlayer(m_home.path(), data);
        QVERIFY(second->waitForFinished(15000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY2(!second->readAllStandardOutput().contains("ready"),
                 "the second copy opened the store");

        // The running copy was asked to show its window, and runs on.
        QByteArray log;
        // The macro evaluates this repeatedly and each read drains stderr, so the text is appended
        // to keep a message split between polls.
        QTRY_VERIFY2_WITH_TIMEOUT(
            (log += first->readAllStandardError()).contains("asked this window to show itself"),
            log.constData(), 5000);
        QCOMPARE(first->state(), QProcess::Running);

        // Nobody has used it: libmpv's libraries were never loaded.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(first->processId()));
        // The maps entry exists only while the process lives, so it is read before the player is
        // stopped.
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY2(!maps.readAll().contains("libmpv"), "an unused player loaded libmpv");
        stop(*first);
    }

    void aCrashedCopyDoesNotBlockTheNext() {
        const QString data = m_home.filePath("crashed");
        auto crashed = startPlayer(m_home.path(), data);
        QVERIFY(becomesReady(*crashed));
        ::kill(pid_t(crashed->processId()), SIGKILL);
        // Waits until the killed process is really gone, so the next start meets only what it left
        // behind.
        QVERIFY(crashed->waitForFinished());

        auto next = startPlayer(m_home.path(), data);
        QVERIFY2(becomesReady(*next), "a lock left by a killed copy blocked the next start");
        stop(*next);
    }

    void otherDataFoldersRunSideBySide() {
        // Both are started before either is awaited, so their startups can overlap.
        auto one = startPlayer(m_home.path(), m_home.filePath("one"));
        auto two = startPlayer(m_home.path(), m_home.filePath("two"));
        QVERIFY(becomesReady(*one));
        QVERIFY(becomesReady(*two));
        stop(*one);
        stop(*two);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
