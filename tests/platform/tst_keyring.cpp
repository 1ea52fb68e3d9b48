#include "support/await.h"
#include "support/controllerharness.h"
#include "support/fakeserver.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUuid>

// The real system keyring: a keyring daemon on a private session bus, reached
// through the same store the player uses.
class TestKeyring : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        const QByteArray missing = qgetenv("TAVUNE_NO_KEYRING");
        if (!missing.isEmpty())
            QSKIP(("no keyring to test against: " + missing).constData());
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no keyring to test against: no session bus (run through with-keyring.sh)");
    }

    void storesReadsAndDeletes() {
        // A service of its own, so nothing else on the bus is touched.
        const QString service = "tavune-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        KeychainSecretStore store(service);
        QCOMPARE(await(store.read("token")), std::nullopt);

        const QString token = QStringLiteral("eyJ0b2tlbiI6 Ключ/+=");
        await(store.write("token", token));
        // Another store object reads it back from the daemon, not from memory.
        QCOMPARE(await(KeychainSecretStore(service).read("token")), std::optional(token));

        await(store.write("token", "second"));
        QCOMPARE(await(KeychainSecretStore(service).read("token")),
                 std::optional<QString>("second"));

        await(store.remove("token"));
        QCOMPARE(await(KeychainSecretStore(service).read("token")), std::nullopt);
        // Removing what is not there is not an error: sign-out must always get through.
        await(store.remove("token"));
    }

    void answersWhileThisThreadIsBusy() {
        // At start-up the token is read while the window is being built on
        // this thread: the keyring's round trips must not wait for it.
        const QString service = "tavune-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        KeychainSecretStore store(service);
        await(store.write("token", "busy"));
        QCoro::Task<std::optional<QString>> reading = store.read("token");
        QThread::msleep(1500); // no events handled meanwhile
        // The answer is there already: handing over what is waiting is enough.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY2(reading.isReady(), "the read waited for this thread");
        QCOMPARE(await(std::move(reading)), std::optional<QString>("busy"));
        await(store.remove("token"));
    }

    void signInAndOutThroughTheKeyring() {
        FakeServer server;
        QVERIFY(server.listen());
        server.generateLibrary(5, 1, 1);
        QTemporaryDir root;
        const auto keyring = std::make_shared<KeychainSecretStore>(
            "tavune-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces));
        const auto preferences = std::make_shared<Preferences>(root.filePath("preferences.ini"));
        const Platform platform{
            keyring, preferences, root.filePath("support"), QStringLiteral(TAVUNE_ASSET_ROOT),
            {},      {}};

        auto controller = std::make_unique<AppController>(testAudio(), platform);
        await(controller->initialize());
        QVERIFY(await(controller->login(server.baseUrl(), "anna", server.password, false)));
        const QString token = controller->token;
        QVERIFY(!token.isEmpty());
        QCOMPARE(await(keyring->read("token")), std::optional(token));

        // A restart finds the account through the keyring alone.
        await(controller->dispose());
        controller = std::make_unique<AppController>(testAudio(), platform);
        await(controller->initialize());
        QVERIFY(!controller->demo);
        QCOMPARE(controller->token, token);

        await(controller->logout());
        QVERIFY(controller->demo);
        QCOMPARE(await(keyring->read("token")), std::nullopt);
        await(controller->dispose());
    }
};

QTEST_GUILESS_MAIN(TestKeyring)
#include "tst_keyring.moc"
