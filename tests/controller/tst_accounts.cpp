/*
 * Drives an AppController through sign-in, registration, sign-out and account switching against a
 * fake server, then checks what reached the network, the secret store, the preferences and the
 * disk. Each run starts in demo mode with a fresh server and harness, and the tests steer the
 * outcome by changing the server's fields, redirects and faults before they call the controller.
 * Calls are waited for with await, while refreshes and syncs that go on afterwards are waited out
 * through the controller's busy flags. A second FakeServer plays the account being switched to, or
 * the host that must hear nothing.
 */
#include "net/routes.h"
#include "support/await.h"
#include "support/controllerharness.h"
#include "support/fakeserver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTest>

namespace {

// The notices are compared word for word with the controller's message, so a rewording there has
// to be repeated here.
const QString kAskAddress = QStringLiteral("Введи адрес сервера: https://music.example.com");
const QString kNeedsHttps =
    QStringLiteral("Для сервера нужен HTTPS. HTTP разрешён только для локальной разработки.");
const QString kWait = QStringLiteral("Дождись завершения загрузки или синхронизации.");

// Works out the account's folder name independently of the controller: the first 24 hex digits (12
// bytes) of SHA-256 over "server|user". The server must be the normalised base address without a
// trailing slash, and the user the server's own spelling, since "Anna" and "anna" hash to
// different folders.
QString folderOf(const QString& server, const QString& user) {
    return QString::fromLatin1(
        QCryptographicHash::hash((server + "|" + user).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(24));
}

} // namespace

// Signing in, out and creating accounts against the fake server.
class TestAccounts : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<ControllerHarness> m_harness;
    // Borrowed from the harness: set in init and dangling once cleanup has reset it, so it is good
    // only within a test.
    AppController* c = nullptr;

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row, so no state carries
    // over between rows.
    void init() {
        m_server = std::make_unique<FakeServer>();
        QVERIFY(m_server->listen());
        // The 20 tracks differ from the demo library's 6 and from the 5 of the second servers, so
        // a track count alone tells which library is loaded.
        m_server->generateLibrary(20, 2, 3);
        m_harness = std::make_unique<ControllerHarness>();
        c = &m_harness->start();
        // With the ticker stopped, ticks happen only where a test calls tick() itself.
        c->ticker.stop();
    }
    // The harness goes before the server, the reverse of init, so the server outlives whatever the
    // controller still has to finish. Resetting a server that a test has already dropped does
    // nothing.
    void cleanup() {
        m_harness.reset();
        m_server.reset();
    }

    void addresses_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("base"); // or the notice
        // Covers four rules at once: outer spaces are trimmed, the host is lowercased, the port is
        // kept and a single trailing slash is dropped.
        QTest::newRow("https, port, one slash") << "  https://Music.Example.com:8443/ "
                                                << "https://music.example.com:8443";
        QTest::newRow("https plain") << "https://music.example.com"
                                     << "https://music.example.com";
        // Only one slash counts as an empty path; two are a path and are refused.
        QTest::newRow("path of two slashes") << "https://music.example.com//" << kAskAddress;
        QTest::newRow("a path") << "https://music.example.com/music" << kAskAddress;
        // A bare "?" is refused although it carries no parameters, so testing only for a non-empty
        // query would not be enough; the bare "#" below is the same case.
        QTest::newRow("empty query") << "https://music.example.com/?" << kAskAddress;
        QTest::newRow("query") << "https://music.example.com?a=1" << kAskAddress;
        QTest::newRow("empty fragment") << "https://music.example.com#" << kAskAddress;
        QTest::newRow("user information") << "https://anna@music.example.com" << kAskAddress;
        QTest::newRow("bare host") << "music.example.com" << kAskAddress;
        // URL syntax allows the part before the colon to be read as a scheme, yet the notice
        // expected is the one asking for an address, not the one about HTTPS.
        QTest::newRow("host and port without scheme") << "music.example.com:8080" << kAskAddress;
        QTest::newRow("empty") << "" << kAskAddress;
        QTest::newRow("ftp") << "ftp://music.example.com" << kNeedsHttps;
        QTest::newRow("http to a private address") << "http://192.168.1.2" << kNeedsHttps;
        QTest::newRow("http to a public host") << "http://music.example.com" << kNeedsHttps;
        QTest::newRow("http localhost with port") << "http://localhost:8080"
                                                  << "http://localhost:8080";
        QTest::newRow("http 127.0.0.1") << "http://127.0.0.1"
                                        << "http://127.0.0.1";
        QTest::newRow("http emulator host") << "http://10.0.2.2:3000/"
                                            << "http://10.0.2.2:3000";
    }
    void addresses() {
        QFETCH(QString, typed);
        QFETCH(QString, base);
        const auto parsed = AppController::serverAddress(typed);
        // Both notices begin with Russian words, so a value starting with "http" can only be an
        // accepted address.
        if (base.startsWith("http")) {
            // std::get throws if the variant holds the other alternative, so an address refused by
            // mistake fails here as well.
            QCOMPARE(std::get<QString>(parsed), base);
            return;
        }
        // Refused addresses never reach the network and change nothing.
        QVERIFY(!await(c->login(typed, "anna", "pw", false)));
        QCOMPARE(c->message, base);
        QVERIFY(c->demo);
        QVERIFY(!c->busy && !c->switchingAccount);
    }

    // The name goes out trimmed and the password as typed; the server's
    // spelling of the name is kept and names the account's folder.
    void signInTakesTheServersIdentity() {
        // The server's name differs in case from the typed one, so the checks below can tell which
        // of the two was kept.
        m_server->username = "Anna";
        m_server->password = "  spaced password ";
        QVERIFY(await(c->login(m_server->baseUrl() + "/", "  anna ", "  spaced password ", false)));
        // The body is compared byte for byte, so the order of the keys and the absence of further
        // fields are checked too.
        const auto a1 = m_server->requestsFor("A1").first();
        QCOMPARE(a1.body, QByteArray(R"({"username":"anna","password":"  spaced password "})"));
        QVERIFY(!a1.headers.contains("authorization"));

        QVERIFY(!c->demo);
        QVERIFY(c->online);
        QCOMPARE(c->server, m_server->baseUrl());
        QCOMPARE(c->username, QStringLiteral("Anna"));
        QCOMPARE(c->token, m_server->token);
        QCOMPARE(m_harness->secrets().entries.value("token"), m_server->token);
        QCOMPARE(*m_harness->preferences().value("server"), m_server->baseUrl());
        QCOMPARE(*m_harness->preferences().value("username"), QStringLiteral("Anna"));
        // The folder is hashed from "Anna"; the typed "anna" would lead to another one.
        QCOMPARE(*c->dataDir,
                 m_harness->supportDir() + "/tavune/" + folderOf(m_server->baseUrl(), "Anna"));
        QCOMPARE(c->tracks.size(), 20);
        QVERIFY(!c->busy && !c->switchingAccount);
    }

    // A sign-in or registration redirected to another host would hand it the
    // password: it stops at the server's origin, whatever the redirect.
    void credentialsNeverFollowARedirectElsewhere_data() {
        QTest::addColumn<QByteArray>("route");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("registering");
        // 307 and 308 oblige a client to repeat the POST with its body, which here holds the
        // password. A 302 is usually followed as a GET without the body, but has to be refused as
        // well.
        QTest::newRow("sign-in, 307") << QByteArray("/api/auth/login") << 307 << false;
        QTest::newRow("sign-in, 308") << QByteArray("/api/auth/login") << 308 << false;
        QTest::newRow("sign-in, 302") << QByteArray("/api/auth/login") << 302 << false;
        QTest::newRow("registration, 307") << QByteArray("/api/auth/register") << 307 << true;
    }
    void credentialsNeverFollowARedirectElsewhere() {
        QFETCH(QByteArray, route);
        QFETCH(int, status);
        QFETCH(bool, registering);
        FakeServer other;
        QVERIFY(other.listen());
        // The target is a live server on the same route, so a followed redirect would show up in
        // its request list.
        m_server->redirect(route, other.baseUrl().toUtf8() + route, status);
        QVERIFY(!await(c->login(m_server->baseUrl(), "anna", m_server->password, registering)));
        QVERIFY(other.requests().isEmpty());
        QVERIFY(c->demo);
        // A refused redirect is reported to the user just like an unreachable server.
        QCOMPARE(c->message,
                 QStringLiteral("Сервер недоступен. Скачанная музыка продолжает работать."));
    }

    // The token lives in the secure store only: no file of the player's
    // folders or preferences holds it.
    void theTokenIsInNoFile() {
        QVERIFY(await(c->login(m_server->baseUrl(), "anna", m_server->password, false)));
        // Waits for the sync and refresh after the sign-in, so that the files they write are among
        // those searched.
        QTRY_VERIFY(!c->syncing && !c->refreshing);
        const QByteArray secret = c->token.toUtf8();
        // An empty token would be found in every file and a very short one could match by chance.
        QVERIFY(secret.size() >= 8);
        QDirIterator files(QFileInfo(m_harness->preferencesFile()).absolutePath(),
                           QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        int looked = 0;
        while (files.hasNext()) {
            QFile f(files.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains(secret), qPrintable(f.fileName()));
            ++looked;
        }
        // Without this count the test would pass on an empty folder.
        QVERIFY(looked >= 2); // the preferences and the account's store at least
    }

    // Signing in and out again comes back to the demo's track where it was
    // left, though the switch came before the next periodic save.
    void anAccountSwitchKeepsWhereTheMusicWas() {
        await(c->playTrack(c->tracks[3], c->tracks));
        QTRY_VERIFY(c->playing && !c->buffering);
        await(c->seek(9.0));
        // The engine reports the new place late on a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(c->position >= 9.0, 30000);
        // Pausing holds the position still, so that the value saved in left is the one to expect
        // after the round trip.
        await(c->togglePlay());
        QTRY_VERIFY(!c->playing);
        const double left = c->position;
        QVERIFY(await(c->login(m_server->baseUrl(), "anna", m_server->password, false)));
        QTRY_VERIFY(!c->syncing && !c->refreshing);
        QVERIFY(!c->current);
        await(c->logout());
        QVERIFY(c->demo);
        QCOMPARE(c->currentId(), QStringLiteral("demo-3"));
        // QCOMPARE allows doubles a tiny relative difference, so rounding in storage does not fail
        // this.
        QCOMPARE(c->position, left);
        QCOMPARE(c->queue.size(), 6);
    }

    void aRefusedSignInChangesNothing() {
        // A search is set first because login clears it even when the server refuses.
        c->query = "Low";
        const auto tracksBefore = c->tracks.size();
        const QString dirBefore = *c->dataDir;
        QVERIFY(!await(c->login(m_server->baseUrl(), "anna", "wrong", false)));
        QVERIFY(!c->message.isEmpty());
        QVERIFY(c->demo);
        QCOMPARE(c->server, QString());
        QCOMPARE(c->tracks.size(), tracksBefore);
        QCOMPARE(*c->dataDir, dirBefore);
        QCOMPARE(c->query, QString()); // only the search was cleared
        QVERIFY(!m_harness->secrets().entries.contains("token"));
        QVERIFY(!m_harness->preferences().value("server"));
    }

    // Switching servers: the old account's last listening is stored and sent
    // to the old server with the old token before anything changes hands.
    void theOldAccountIsFinishedFirst() {
        QVERIFY(await(c->login(m_server->baseUrl(), "anna", m_server->password, false)));
        const QString oldToken = c->token;
        // These four fields, set by hand, stand for a track heard for 42 seconds and not yet
        // stored; the second sign-in has to find and send them without help.
        c->current = c->tracks[0];
        c->eventId = QStringLiteral("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
        c->playedAt = QDateTime::currentDateTimeUtc();
        c->listened = 42;

        FakeServer second;
        QVERIFY(second.listen());
        second.generateLibrary(5, 1, 9);
        QVERIFY(await(c->login(second.baseUrl(), "anna", second.password, false)));

        const auto sent = m_server->requestsFor("E1");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().headers.value("authorization"), "Bearer " + oldToken.toUtf8());
        QVERIFY(m_server->events.contains("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"));
        QCOMPARE(m_server->events.value("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee")[u"listened_seconds"]
                     .toDouble(),
                 42.0);
        QVERIFY(second.requestsFor("E1").isEmpty());
        QCOMPARE(c->server, second.baseUrl());
        QCOMPARE(c->tracks.size(), 5);
        QVERIFY(!c->current && c->queue.isEmpty() && !c->eventId);
    }

    // A sync of the first account is on its way when the sign-in to a
    // second account takes over: the sync ends there, and what it had not
    // sent stays in the first account's queue, not the second server's.
    void aSyncUnderwayStaysWithItsAccount() {
        QVERIFY(await(c->login(m_server->baseUrl(), "anna", m_server->password, false)));
        const QString firstFolder = *c->dataDir;
        const QString firstToken = c->token;
        QStringList queued;
        for (int i = 0; i < 3; ++i) {
            // The likes go straight into the store, so they stay queued until something syncs.
            const routes::QueuedAction like = routes::likeTrack(c->tracks[i].id(), true);
            await(c->store->enqueue(like.id, like.method, like.route, like.payload));
            queued << like.id;
        }
        m_server->fail("T4", {0, {}, "application/json", 1500});

        FakeServer second;
        QVERIFY(second.listen());
        second.generateLibrary(5, 1, 9);
        second.fail("A1", {0, {}, "application/json", 300});
        // Both tasks are started before either is awaited, so that they overlap. The syncing flag
        // is already set when sync() returns its task, which shows that it starts running at once.
        auto signingIn = c->login(second.baseUrl(), "anna", second.password, false);
        auto syncing = c->sync(); // while the sign-in waits for its answer
        QVERIFY(c->syncing);
        QVERIFY(await(std::move(signingIn)));
        await(std::move(syncing));

        QVERIFY(!c->syncing);
        QCOMPARE(c->server, second.baseUrl());
        QCOMPARE(c->tracks.size(), 5);
        QVERIFY(second.requestsFor("T4").isEmpty());
        for (const auto& r : second.requests())
            QVERIFY(r.headers.value("authorization") != "Bearer " + firstToken.toUtf8());
        // The open store is now the second account's, so an empty queue means the likes did not
        // move across.
        QVERIFY(await(c->store->pending()).isEmpty());
        {
            // Opens the first account's folder directly, now that the controller has left it, and
            // closes it again before the sign-in below needs the same folder.
            auto first = LocalStore::open(firstFolder);
            QStringList left;
            for (const PendingAction& a : await(first->pending()))
                left << a.id;
            await(first->close());
            QCOMPARE(left, queued);
        }

        // Signing in again works, and sends them home.
        m_server->clearFaults();
        QVERIFY(await(c->login(m_server->baseUrl(), "anna", m_server->password, false)));
        QVERIFY(c->online);
        QVERIFY(await(c->store->pending()).isEmpty());
        // Dropping the first five characters of the action's id leaves the track id, by which the
        // server records likes.
        for (int i = 0; i < 3; ++i)
            QVERIFY(m_server->liked.contains(queued[i].mid(5)));
    }

    // A sign-in that cannot be saved or whose folder cannot be made leaves
    // the previous account (or demo mode) as it was, with its store in use.
    void aFailedSwitchKeepsThePreviousAccount_data() {
        QTest::addColumn<bool>("fromAccount");
        QTest::addColumn<bool>("keyringFails");
        // Two starting points times two failures give four rows.
        for (bool fromAccount : {false, true}) {
            const char* from = fromAccount ? "an account" : "demo mode";
            QTest::addRow("from %s, the keyring refuses", from) << fromAccount << true;
            QTest::addRow("from %s, a file where the folder goes", from) << fromAccount << false;
        }
    }
    void aFailedSwitchKeepsThePreviousAccount() {
        QFETCH(bool, fromAccount);
        QFETCH(bool, keyringFails);
        if (fromAccount)
            QVERIFY(await(c->login(m_server->baseUrl(), "anna", m_server->password, false)));
        const QString server = c->server;
        const QString token = c->token;
        const QString folder = *c->dataDir;
        const auto trackCount = c->tracks.size();

        FakeServer next;
        QVERIFY(next.listen());
        next.username = "boris";
        next.generateLibrary(5, 1, 9);
        if (keyringFails) {
            // Made unreachable only after the first sign-in, which needs the secret store to keep
            // its token.
            m_harness->secrets().reachable = false;
        } else {
            // A plain file at the exact path the account's folder would take makes creating that
            // folder fail. The path is known beforehand because the server's name and address are.
            QFile blocker(m_harness->supportDir() + "/tavune/" + folderOf(next.baseUrl(), "boris"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        QVERIFY(!await(c->login(next.baseUrl(), "boris", next.password, false)));
        QCOMPARE(c->message,
                 keyringFails
                     ? QStringLiteral("Не удалось сохранить вход: связка ключей недоступна.")
                     : QStringLiteral("Не удалось выполнить действие. Проверь свободное место и "
                                      "попробуй снова."));
        m_harness->secrets().reachable = true;
        QCOMPARE(c->demo, !fromAccount);
        QCOMPARE(c->server, server);
        QCOMPARE(c->token, token);
        QCOMPARE(*c->dataDir, folder);
        QCOMPARE(c->tracks.size(), trackCount);
        QVERIFY(!c->busy && !c->switchingAccount);
        // In demo mode no server is stored, and value_or turns that into the empty string
        // c->server holds then.
        QCOMPARE(m_harness->preferences().value("server").value_or(QString()), server);
        QCOMPARE(m_harness->secrets().entries.value("token"), token);
        // A refresh sends T1, as counted below, so its absence shows that none was started against
        // the new server.
        QVERIFY(next.requestsFor("T1").isEmpty());

        // The previous store is the one in use: a checkpoint lands in it,
        // and refreshes and the ticker go on.
        c->current = c->tracks[0];
        c->eventId = QStringLiteral("41111111-2222-4333-8444-555555555555");
        c->playedAt = QDateTime::currentDateTimeUtc();
        c->listened = 7;
        await(c->_checkpoint());
        // Read back through c->store, so this fails if the failed switch left the controller with
        // a closed store or another account's.
        QVERIFY(await(c->store->read("events"))->toObject().contains(*c->eventId));
        // Forgets the requests of the first sign-in, so that the single T1 below belongs to this
        // refresh.
        m_server->clearRequests();
        await(c->refresh());
        if (fromAccount) {
            QVERIFY(c->online);
            QCOMPARE(m_server->requestsFor("T1").size(), 1);
            // The refresh also delivers the listening event that the checkpoint stored.
            QVERIFY(m_server->events.contains(*c->eventId));
        }
        // The ticker is stopped, so the ticks are made by hand; the wait after them fails if a
        // refresh or sync never ends.
        for (int i = 0; i < 60; ++i)
            c->tick();
        QTRY_VERIFY(!c->refreshing && !c->syncing);
    }

    void signOutReturnsToTheDemoLibraryEvenOffline() {
        QVERIFY(await(c->login(m_server->baseUrl(), "anna", m_server->password, false)));
        // Destroying the server closes its port, so logout has to finish without any answer.
        m_server.reset(); // unreachable from now on
        await(c->logout());
        QVERIFY(c->demo);
        QVERIFY(!c->online);
        QCOMPARE(c->username, QStringLiteral("Слушатель"));
        QCOMPARE(c->server, QString());
        QCOMPARE(*c->dataDir, m_harness->demoDir());
        QCOMPARE(c->tracks.size(), 6);
        QVERIFY(!m_harness->secrets().entries.contains("token"));
        QVERIFY(!m_harness->preferences().value("server"));
        QVERIFY(!m_harness->preferences().value("username"));
    }

    void aDownloadBlocksSwitching() {
        // An entry in the map is enough to count as a running download; nothing is transferred.
        c->downloads.insert("t", 0.3);
        QVERIFY(!await(c->login(m_server->baseUrl(), "anna", m_server->password, false)));
        QCOMPARE(c->message, kWait);
        // Cleared so that the notice left by login cannot satisfy the check on logout.
        c->message.clear();
        await(c->logout());
        QCOMPARE(c->message, kWait);
        QVERIFY(m_server->requests().isEmpty());
        c->downloads.clear();
    }

    void registeringAndCreatingAccounts() {
        // The last argument selects registration, which goes out as A2 and also signs the new user
        // in.
        QVERIFY(await(c->login(m_server->baseUrl(), " newcomer ", "a long enough password", true)));
        QCOMPARE(m_server->requestsFor("A2").size(), 1);
        QCOMPARE(c->username, QStringLiteral("newcomer"));
        await(c->createAccount(" friend ", "another long password"));
        // Only administrators may: the server's refusal text is shown.
        QVERIFY(!c->message.isEmpty());
        QVERIFY(!m_server->users.contains("friend"));

        QVERIFY(await(c->login(m_server->baseUrl(), "anna", m_server->password, false)));
        // Raised after the sign-in, so the permission has to come from the server when the account
        // is created, not from the sign-in's answer.
        m_server->isAdmin = true;
        await(c->createAccount(" friend ", "another long password"));
        // The name shows up without its outer spaces, both in the notice and on the server.
        QCOMPARE(c->message, QStringLiteral("Аккаунт friend создан."));
        QVERIFY(m_server->users.contains("friend"));
    }
};

// Runs on QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestAccounts)
#include "tst_accounts.moc"
