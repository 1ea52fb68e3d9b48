#include "support/await.h"
#include "support/controllerharness.h"
#include "support/fakeserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// Editing the library, downloads and uploads, through the controller and the
// fake server over real HTTP.
class TestLibrary : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<ControllerHarness> m_harness;
    AppController* c = nullptr;
    QStringList m_picked; // what the file dialog "returns"

    QList<PendingAction> pending() { return await(c->store->pending()); }
    Track trackWith(const QString& id) {
        for (const Track& t : std::as_const(c->tracks))
            if (t.id() == id)
                return t;
        qFatal("no track %s", qPrintable(id));
    }

private Q_SLOTS:
    void init() {
        m_server = std::make_unique<FakeServer>();
        QVERIFY(m_server->listen());
        m_server->generateLibrary(12, 2, 5);
        m_server->token = QStringLiteral("secret-token");
        m_harness = std::make_unique<ControllerHarness>();
        m_harness->saveAccount(m_server->baseUrl(), m_server->username, m_server->token);
        m_harness->pickAudioFiles = [this]() -> QCoro::Task<QStringList> { co_return m_picked; };
        c = &m_harness->start();
        c->ticker.stop();
        QVERIFY(c->online);
    }
    void cleanup() {
        m_harness.reset();
        m_server.reset();
    }

    // ---- editing

    void likingAHiddenTrackShowsItAgain() {
        const Track t = c->tracks[0].liked() ? c->tracks[0].copy(false, false) : c->tracks[0];
        c->tracks[0] = t;
        await(c->hideTrack(t));
        QVERIFY(c->hidden.contains(t.id()));
        await(c->toggleLike(t));
        QVERIFY(!c->hidden.contains(t.id()));
        QVERIFY(trackWith(t.id()).liked());
        await(c->toggleLike(t));
        QVERIFY(!c->hidden.contains(t.id())); // unliking never hides
        QTRY_VERIFY(!c->syncing);
        await(c->sync());
        QVERIFY(pending().isEmpty());
        QVERIFY(!m_server->liked.contains(t.id()));
        // The like's un-hiding reached the server too.
        QVERIFY(!m_server->hidden.contains(t.id()));
    }

    void hidingALikedTrackClearsTheLikeOnBothSides() {
        m_server->fail("T5", {503, {}, "application/json", 0, false, -1}); // keep things queued
        m_server->fail("T4", {503, {}, "application/json", 0, false, -1});
        const Track t = c->tracks[3];
        if (!t.liked())
            await(c->toggleLike(t));
        QTRY_VERIFY(!c->syncing);
        for (const PendingAction& a : pending())
            await(c->store->acknowledge(a.id, a.payload));
        await(c->hideTrack(trackWith(t.id())));
        QVERIFY(!trackWith(t.id()).liked());
        QTRY_VERIFY(!c->syncing);
        const QList<PendingAction> queue = pending();
        QCOMPARE(queue.size(), 2);
        QCOMPARE(queue[0].id, "hide-" + t.id());
        QCOMPARE(queue[0].payload, QStringLiteral(R"({"enabled":true})"));
        QCOMPARE(queue[1].id, "like-" + t.id());
        QCOMPARE(queue[1].payload, QStringLiteral(R"({"enabled":false})"));
        for (const Suggestion& s : std::as_const(c->suggestions))
            QVERIFY(s.track().id() != t.id());
    }

    void aLikeToggledTwiceOfflineQueuesTheLastState() {
        m_server->fail("T4", {503, {}, "application/json", 0, false, -1});
        const Track t = c->tracks[9];
        await(c->toggleLike(t));
        QTRY_VERIFY(!c->syncing);
        await(c->toggleLike(t));
        QTRY_VERIFY(!c->syncing);
        const QList<PendingAction> queue = pending();
        QCOMPARE(queue.size(), 1);
        QCOMPARE(queue[0].payload, t.liked() ? QStringLiteral(R"({"enabled":true})")
                                             : QStringLiteral(R"({"enabled":false})"));
        QCOMPARE(trackWith(t.id()).liked(), t.liked());
    }

    void resetHiddenQueuesOneActionPerTrack() {
        m_server->fail("T5", {503, {}, "application/json", 0, false, -1});
        for (int i = 0; i < 3; ++i)
            await(c->hideTrack(c->tracks[i]));
        QTRY_VERIFY(!c->syncing);
        await(c->resetHidden());
        QTRY_VERIFY(!c->syncing);
        QVERIFY(c->hidden.isEmpty());
        const QList<PendingAction> queue = pending();
        QCOMPARE(queue.size(), 3);
        for (const PendingAction& a : queue)
            QCOMPARE(a.payload, QStringLiteral(R"({"enabled":false})"));
        QCOMPARE(await(c->store->read("hidden"))->dump(), QByteArray("[]"));
    }

    void playlists() {
        const Mix mix = c->mixes[0];
        const Track t = trackWith(mix.trackIds().first());
        await(c->removeFromMix(mix, t));
        QVERIFY(!c->mixes[0].trackIds().contains(t.id()));
        await(c->addToMix(mix, t)); // back in, at the end
        QCOMPARE(c->mixes[0].trackIds().last(), t.id());
        QCOMPARE(c->message, "Добавлено в «" + mix.name() + "»");
        await(c->addToMix(mix, t));
        QCOMPARE(c->message, QStringLiteral("Трек уже в плейлисте."));
        QTRY_VERIFY(!c->syncing);
        // A change made while a sync runs waits for the next one.
        await(c->sync());
        QVERIFY(await(c->store->pending()).isEmpty());
        QCOMPARE(m_server->playlists[0].trackIds, c->mixes[0].trackIds());

        // A track standing twice goes entirely.
        c->mixes[0] = Mix(mix.id(), mix.name(), {t.id(), "x", t.id()});
        await(c->removeFromMix(mix, t));
        QCOMPARE(c->mixes[0].trackIds(), QStringList{"x"});

        await(c->createMix("   "));
        QCOMPARE(c->mixes.size(), 2);
        await(c->createMix("  Вечер  "));
        QCOMPARE(c->mixes.size(), 3);
        QCOMPARE(c->mixes.last().name(), QStringLiteral("Вечер"));
        QCOMPARE(m_server->requestsFor("P3").first().body, QByteArray(R"({"name":"Вечер"})"));
        QCOMPARE(c->mixes.last().id(), m_server->playlists.last().id);
    }

    void editingKeepsTheLocalCopyAndLike() {
        c->isAdmin = true;
        const QString path = *c->dataDir + "/kept.mp3";
        c->tracks[2] = c->tracks[2].copy(false, true, path);
        c->current = c->tracks[2];
        await(c->editTrack(
            c->tracks[2],
            {{"title", "Новое имя"}, {"artist", "Кто-то"}, {"album", ""}, {"genre", "Jazz"}}));
        QCOMPARE(c->message, QStringLiteral("Информация о треке сохранена."));
        QCOMPARE(c->tracks[2].title(), QStringLiteral("Новое имя"));
        QCOMPARE(*c->tracks[2].localPath(), path);
        QVERIFY(c->tracks[2].liked());
        QCOMPARE(c->current->title(), QStringLiteral("Новое имя"));

        c->isAdmin = false;
        m_server->clearRequests();
        await(c->editTrack(c->tracks[2], {{"title", "x"}, {"artist", "y"}}));
        QVERIFY(m_server->requestsFor("T3").isEmpty());
    }

    // ---- downloads

    void aDownloadReportsProgressAndLandsInTheFolder() {
        const Track t = c->tracks[4];
        m_server->audioBytesPerSecond = t.byteSize() / 4 + 1;
        QList<double> progress;
        connect(c, &AppController::changed, this, [&] {
            if (c->downloads.contains(t.id()))
                progress << c->downloads.value(t.id());
        });
        auto first = c->download(t);
        auto second = c->download(t); // a second press starts nothing
        await(std::move(second));
        await(std::move(first));
        disconnect(c, &AppController::changed, this, nullptr);
        QCOMPARE(m_server->requestsFor("T2").size(), 1);
        QVERIFY(progress.size() >= 3);
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        QVERIFY(progress.last() > 0.5);
        const QString target = *c->dataDir + "/" + t.id() + "." + t.format().toLower();
        QCOMPARE(*trackWith(t.id()).localPath(), target);
        QCOMPARE(QFileInfo(target).size(), t.byteSize());
        QVERIFY(!QFile::exists(target + ".part"));
        QCOMPARE(c->message, "«" + t.title() + "» доступен офлайн.");
        QVERIFY(c->downloads.isEmpty());
    }

    void aShortFileIsRejected_data() {
        QTest::addColumn<qint64>("declared");
        QTest::addColumn<bool>("kept");
        QTest::newRow("one byte short") << qint64(1001) << false;
        QTest::newRow("exact") << qint64(1000) << true;
        QTest::newRow("size unknown (0)") << qint64(0) << true;
    }
    void aShortFileIsRejected() {
        QFETCH(qint64, declared);
        QFETCH(bool, kept);
        Track::Fields f = c->tracks[5].fields();
        f.byteSize = declared;
        c->tracks[5] = Track(f);
        m_server->audio.insert(f.id, QByteArray(1000, 'a'));
        await(c->download(c->tracks[5]));
        QCOMPARE(c->tracks[5].localPath().has_value(), kept);
        QVERIFY(!filesIn(*c->dataDir).join(",").contains(".part"));
        if (!kept)
            QCOMPARE(
                c->message,
                QStringLiteral(
                    "Не удалось выполнить действие. Проверь свободное место и попробуй снова."));
    }

    // Names made of the server's identifier and format may not leave the folder.
    void unsafeNamesWriteNothing_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("format");
        QTest::newRow("identifier with a slash") << "../x"
                                                 << "MP3";
        QTest::newRow("format with slashes") << "t1"
                                             << "/../../x";
        QTest::newRow("backslash") << "a\\b"
                                   << "MP3";
        QTest::newRow("dot") << "."
                             << "";
    }
    void unsafeNamesWriteNothing() {
        QFETCH(QString, id);
        QFETCH(QString, format);
        Track::Fields f = c->tracks[6].fields();
        f.id = id;
        f.format = format;
        c->tracks << Track(f);
        const QStringList before = filesIn(*c->dataDir);
        const QStringList parentBefore = filesIn(*c->dataDir + "/..");
        m_server->clearRequests();
        await(c->download(c->tracks.last()));
        QCOMPARE(c->message,
                 QStringLiteral(
                     "Не удалось выполнить действие. Проверь свободное место и попробуй снова."));
        QVERIFY(m_server->requestsFor("T2").isEmpty());
        QCOMPARE(filesIn(*c->dataDir), before);
        QCOMPARE(filesIn(*c->dataDir + "/.."), parentBefore);
        QVERIFY(c->downloads.isEmpty());
    }

    void offlineDownloadsAreRefused() {
        c->online = false;
        await(c->download(c->tracks[7]));
        QCOMPARE(c->message, QStringLiteral("Для скачивания нужно подключение к серверу."));
        QVERIFY(m_server->requestsFor("T2").isEmpty());
    }

    void removingThePlayingCopyStopsPlaybackButKeepsTheQueue() {
        const Track t = c->tracks[8];
        await(c->download(t));
        const Track local = trackWith(t.id());
        QVERIFY(local.localPath());
        await(c->playTrack(local, c->tracks));
        QTRY_VERIFY(c->playing);
        const auto queueSize = c->queue.size();
        await(c->removeDownload(local));
        QVERIFY(!c->current);
        QCOMPARE(c->queue.size(), queueSize);
        QVERIFY(!QFile::exists(*local.localPath()));
        QVERIFY(!trackWith(t.id()).localPath());
        QTRY_VERIFY(!c->audio->player()->state().playing);
    }

    // ---- uploads

    void uploadsGoInChunks() {
        QTemporaryDir files;
        const QString ten = files.filePath("ten.mp3");
        const QString empty = files.filePath("empty.flac");
        {
            QFile f(ten);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("0123456789");
        }
        QFile e(empty);
        QVERIFY(e.open(QIODevice::WriteOnly));
        e.close();
        m_server->uploadChunkBytes = 4;
        m_picked = {ten, empty};
        await(c->uploadFiles());
        QCOMPARE(c->message, QStringLiteral("Добавлено файлов: 2"));
        const auto chunks = m_server->requestsFor("U2");
        QCOMPARE(chunks.size(), 3);
        const QList<QByteArray> offsets = {"0", "4", "8"};
        const QList<QByteArray> lengths = {"4", "4", "2"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(chunks[i].headers.value("upload-offset"), offsets[i]);
            QCOMPARE(chunks[i].headers.value("content-length"), lengths[i]);
            QCOMPARE(chunks[i].headers.value("content-type"),
                     QByteArray("application/octet-stream"));
        }
        QCOMPARE(m_server->requestsFor("U1")[1].body,
                 QByteArray(R"({"name":"empty.flac","bytes":0})"));
        QCOMPARE(m_server->requestsFor("U3").size(), 2);
        QCOMPARE(m_server->uploaded.value("ten.mp3"), QByteArray("0123456789"));
        QVERIFY(!c->busy);
        QVERIFY(c->trackCount() > 12); // the refresh brought them in
    }

    void aFailedUploadIsAbandonedAndStopsTheRun() {
        QTemporaryDir files;
        QStringList paths;
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
            QFile f(files.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(10, 'x'));
            paths << f.fileName();
        }
        m_server->uploadChunkBytes = 4;
        // The second file's second chunk fails.
        FakeServer::Fault fault{
            500, R"({"error":"Диск сервера заполнен"})", "application/json", 0, false, 1};
        int u2 = 0;
        connect(m_server.get(), &FakeServer::requestReceived, this,
                [&](const FakeServer::Recorded& r) {
                    if (r.route == "U2" && ++u2 == 4)
                        m_server->fail("U2", fault);
                });
        m_picked = paths;
        await(c->uploadFiles());
        QCOMPARE(c->message, QStringLiteral("Диск сервера заполнен"));
        QVERIFY(m_server->uploaded.contains("a.mp3"));
        QVERIFY(!m_server->uploaded.contains("b.mp3"));
        QCOMPARE(m_server->requestsFor("U4").size(), 1);
        QCOMPARE(m_server->requestsFor("U1").size(), 2); // the third never started
        QVERIFY(!c->busy);
        QVERIFY(!m_server->requestsFor("T1").isEmpty());
    }

    void uploadsNeedAServer() {
        c->online = false;
        await(c->uploadFiles());
        QCOMPARE(c->message, QStringLiteral("Для загрузки нужно подключение к серверу."));
    }
};

QTEST_GUILESS_MAIN(TestLibrary)
#include "tst_library.moc"
