/*
 * Drives the controller through library edits, downloads, redirected streams and uploads, with a
 * fake server answering over HTTP. An edit changes the controller's state at once and puts an
 * action into the store's queue, which a sync then sends, so tests check the state, the queue and
 * the server in turn. Downloads and uploads are checked by the files left on disk and the requests
 * recorded. Routes go by short names, such as T2 for a stream and U1 to U4 for the steps of an
 * upload, and fail() attaches a fault to one of them. A sync may already be running after an edit,
 * so tests wait for syncing to end before they look at the queue.
 */
#include "support/await.h"
#include "support/controllerharness.h"
#include "support/fakeserver.h"
#include "support/localhttpserver.h"
#include "support/wav.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Shown not just when no connection can be made: a lost answer and a download that ends too early
// give the same text.
const QString kUnreachable =
    QStringLiteral("Сервер недоступен. Скачанная музыка продолжает работать.");

// Hidden files are included so that a leftover can't escape the check, and sorting by name makes
// two listings comparable. A folder that does not exist gives an empty list.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// Editing the library, downloads and uploads, through the controller and the
// fake server over real HTTP.
class TestLibrary : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    // Owns the controller that c points to; both are renewed for each test.
    std::unique_ptr<ControllerHarness> m_harness;
    AppController* c = nullptr;
    QStringList m_picked; // what the file dialog "returns"

    // Reads the queue from the store, so what the tests compare is what has been saved.
    QList<PendingAction> pending() { return await(c->store->pending()); }
    // Looks the track up by id because edits and refreshes replace the entries in the list: a
    // Track copied earlier keeps its old like and path. An unknown id ends the whole run, since
    // qFatal() does not return.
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
        // Twelve tracks and two playlists; later checks count on both numbers.
        m_server->generateLibrary(12, 2, 5);
        m_server->token = QStringLiteral("secret-token");
        m_harness = std::make_unique<ControllerHarness>();
        m_harness->saveAccount(m_server->baseUrl(), m_server->username, m_server->token);
        // Set before start(). The list is read when the controller asks for files, so a test can
        // fill m_picked afterwards.
        m_harness->pickAudioFiles = [this]() -> QCoro::Task<QStringList> { co_return m_picked; };
        c = &m_harness->start();
        c->ticker.stop();
        QVERIFY(c->online);
    }
    void cleanup() {
        // The controller is taken down while its server still answers.
        m_harness.reset();
        m_server.reset();
    }

    // ---- editing

    void likingAHiddenTrackShowsItAgain() {
        // The generated track may be liked already, and toggling would then unlike it; the test
        // has to start from an unliked one.
        const Track t = c->tracks[0].liked() ? c->tracks[0].copy(false, false) : c->tracks[0];
        c->tracks[0] = t;
        await(c->hideTrack(t));
        QVERIFY(c->hidden.contains(t.id()));
        await(c->toggleLike(t));
        QVERIFY(!c->hidden.contains(t.id()));
        QVERIFY(trackWith(t.id()).liked());
        await(c->toggleLike(t));
        QVERIFY(!c->hidden.contains(t.id())); // unliking never hides
        // A sync started by the toggles may have missed the last change, so it is left to finish
        // and another is run before the queue is expected to be empty.
        QTRY_VERIFY(!c->syncing);
        await(c->sync());
        QVERIFY(pending().isEmpty());
        QVERIFY(!m_server->liked.contains(t.id()));
        // The like's un-hiding reached the server too.
        QVERIFY(!m_server->hidden.contains(t.id()));
    }

    void hidingALikedTrackClearsTheLikeOnBothSides() {
        // The -1 keeps the fault in place for the whole test. T5 carries hiding and T4 likes, so
        // neither kind of action can leave the queue.
        m_server->fail("T5", {503, {}, "application/json", 0, false, -1}); // keep things queued
        m_server->fail("T4", {503, {}, "application/json", 0, false, -1});
        const Track t = c->tracks[3];
        if (!t.liked())
            await(c->toggleLike(t));
        QTRY_VERIFY(!c->syncing);
        // Liking the track above may have left an action behind. Removing it means the two found
        // at the end both come from hiding.
        for (const PendingAction& a : pending())
            await(c->store->acknowledge(a.id, a.payload));
        // Taken from the list again, because t may still be the copy from before the like.
        await(c->hideTrack(trackWith(t.id())));
        QVERIFY(!trackWith(t.id()).liked());
        QTRY_VERIFY(!c->syncing);
        // Hiding a liked track queues two actions: the hiding first, then the removal of the like.
        const QList<PendingAction> queue = pending();
        QCOMPARE(queue.size(), 2);
        QCOMPARE(queue[0].id, "hide-" + t.id());
        QCOMPARE(queue[0].payload, QStringLiteral(R"({"enabled":true})"));
        QCOMPARE(queue[1].id, "like-" + t.id());
        QCOMPARE(queue[1].payload, QStringLiteral(R"({"enabled":false})"));
        for (const Suggestion& s : std::as_const(c->suggestions))
            QVERIFY(s.track().id() != t.id());
    }

    // The queue id is made of the kind and the track, so a second toggle replaces the first
    // action's payload. An unliked track goes to true and back to false, and one action with false
    // is left.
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

    // Each hidden track already has an action waiting. The reset turns those three to false and
    // adds no others, and the stored set becomes an empty list.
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
        // A copy from before the changes, passed to the calls below on purpose: it still lists the
        // track after the removal, so adding it back works only if the controller goes by its own
        // current playlist.
        const Mix mix = c->mixes[0];
        const Track t = trackWith(mix.trackIds().first());
        await(c->removeFromMix(mix, t));
        QVERIFY(!c->mixes[0].trackIds().contains(t.id()));
        await(c->addToMix(mix, t)); // back in, at the end
        QCOMPARE(c->mixes[0].trackIds().last(), t.id());
        QCOMPARE(c->message, "Добавлено в «" + mix.name() + "»");
        // The track is in the playlist now, so this call changes nothing but the message.
        await(c->addToMix(mix, t));
        QCOMPARE(c->message, QStringLiteral("Трек уже в плейлисте."));
        QTRY_VERIFY(!c->syncing);
        // A change made while a sync runs waits for the next one.
        await(c->sync());
        QVERIFY(await(c->store->pending()).isEmpty());
        // Compares the order too, so the server must also have the track at the end.
        QCOMPARE(m_server->playlists[0].trackIds, c->mixes[0].trackIds());

        // A track standing twice goes entirely.
        c->mixes[0] = Mix(mix.id(), mix.name(), {t.id(), "x", t.id()});
        // Both places of the track go: t, x, t becomes x.
        await(c->removeFromMix(mix, t));
        QCOMPARE(c->mixes[0].trackIds(), QStringList{"x"});

        // A name of blanks is empty once trimmed, so no playlist is made and the count stays at 2.
        await(c->createMix("   "));
        QCOMPARE(c->mixes.size(), 2);
        await(c->createMix("  Вечер  "));
        QCOMPARE(c->mixes.size(), 3);
        QCOMPARE(c->mixes.last().name(), QStringLiteral("Вечер"));
        QCOMPARE(m_server->requestsFor("P3").first().body, QByteArray(R"({"name":"Вечер"})"));
        // The new playlist carries the id that the server gave it, so later changes can refer to
        // it there.
        QCOMPARE(c->mixes.last().id(), m_server->playlists.last().id);
    }

    void editingKeepsTheLocalCopyAndLike() {
        c->isAdmin = true;
        const QString path = *c->dataDir + "/kept.mp3";
        // Gives the track a like and a local path, the two things an edit of its texts must leave
        // alone. The file need not exist, as nothing opens it.
        c->tracks[2] = c->tracks[2].copy(false, true, path);
        // The current track is a copy of its own, so the edit has to reach it as well as the list.
        c->current = c->tracks[2];
        await(c->editTrack(
            c->tracks[2],
            {{"title", "Новое имя"}, {"artist", "Кто-то"}, {"album", ""}, {"genre", "Jazz"}}));
        QCOMPARE(c->message, QStringLiteral("Информация о треке сохранена."));
        QCOMPARE(c->tracks[2].title(), QStringLiteral("Новое имя"));
        QCOMPARE(*c->tracks[2].localPath(), path);
        QVERIFY(c->tracks[2].liked());
        QCOMPARE(c->current->title(), QStringLiteral("Новое имя"));

        // Without the admin right the edit stops in the controller: no T3 request goes out.
        c->isAdmin = false;
        m_server->clearRequests();
        await(c->editTrack(c->tracks[2], {{"title", "x"}, {"artist", "y"}}));
        QVERIFY(m_server->requestsFor("T3").isEmpty());
    }

    // The server carries out a request and the connection breaks before its
    // answer, on a connection the refresh left open: the request reached the
    // server once (a second would make a second playlist, or send a chunk at
    // an offset already passed), and the user hears that the server could
    // not be reached.
    void aLostAnswerIsNotSentAgain_data() {
        // Each of these requests changes something on the server, so repeating it is not harmless
        // as it would be for a read.
        QTest::addColumn<QByteArray>("route");
        QTest::newRow("creating a playlist") << QByteArray("P3");
        QTest::newRow("editing a track") << QByteArray("T3");
        QTest::newRow("an upload chunk") << QByteArray("U2");
        QTest::newRow("importing") << QByteArray("D4");
    }
    void aLostAnswerIsNotSentAgain() {
        QFETCH(QByteArray, route);
        // An open connection is the precondition: an HTTP client may repeat a request by itself
        // when a reused connection breaks.
        QVERIFY(m_server->connectionCount() > 0);
        FakeServer::Fault lost;
        lost.drop = true;
        // The server carries out the request before it drops the connection, so the change exists
        // although the controller gets no answer.
        lost.acted = true;
        m_server->fail(route, lost);
        QTemporaryDir files;
        if (route == "P3") {
            await(c->createMix("Вечер"));
            // The two generated playlists and one new one; a repeated request would make four.
            QCOMPARE(m_server->playlists.size(), 3);
        } else if (route == "T3") {
            c->isAdmin = true;
            await(c->editTrack(c->tracks[2], {{"title", "Новое имя"}, {"artist", "Кто-то"}}));
        } else if (route == "U2") {
            QFile f(files.filePath("song.mp3"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("0123456789");
            f.close();
            m_picked = {f.fileName()};
            await(c->uploadFiles());
        } else {
            await(c->importExternal(ExternalTrack::fromJson(m_server->externalItems.at(0))));
            QCOMPARE(m_server->importedUrls.size(), 1);
        }
        QCOMPARE(m_server->requestsFor(route).size(), 1);
        QCOMPARE(c->message, kUnreachable);
    }

    // ---- downloads

    void aDownloadReportsProgressAndLandsInTheFolder() {
        const Track t = c->tracks[4];
        // A quarter of the file per second spreads the download over almost four seconds, long
        // enough for several progress steps. The added 1 keeps the rate above zero for a tiny
        // file.
        m_server->audioBytesPerSecond = t.byteSize() / 4 + 1;
        QList<double> progress;
        connect(c, &AppController::downloadProgressChanged, this, [&] {
            // Signals that arrive while the track has no entry are left out, so the list holds
            // just real progress values.
            if (c->downloads.contains(t.id()))
                progress << c->downloads.value(t.id());
        });
        // A QCoro task runs as soon as it is created, so the first download is already registered
        // when the second is asked for.
        auto first = c->download(t);
        auto second = c->download(t); // a second press starts nothing
        await(std::move(second));
        await(std::move(first));
        // The handler refers to local variables, so it must not outlive this function.
        disconnect(c, &AppController::downloadProgressChanged, this, nullptr);
        QCOMPARE(m_server->requestsFor("T2").size(), 1);
        QVERIFY(progress.size() >= 3);
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        QVERIFY(progress.last() > 0.5);
        // The saved name is the id, a dot and the format in lower case. The data goes to the same
        // name with ".part" added until it is complete.
        const QString target =
            AppController::downloadFolder(*c->dataDir) + "/" + t.id() + "." + t.format().toLower();
        QCOMPARE(*trackWith(t.id()).localPath(), target);
        QCOMPARE(QFileInfo(target).size(), t.byteSize());
        QVERIFY(!QFile::exists(target + ".part"));
        QCOMPARE(c->message, "«" + t.title() + "» доступен офлайн.");
        QVERIFY(c->downloads.isEmpty());
    }

    // The server sends 1000 bytes. A library size of 1001 makes that a failure, 1000 fits, and 0
    // means there is nothing to compare with.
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
        // A Track is changed by copying its fields and building a new one from them.
        Track::Fields f = c->tracks[5].fields();
        f.byteSize = declared;
        c->tracks[5] = Track(f);
        m_server->audio.insert(f.id, QByteArray(1000, 'a'));
        await(c->download(c->tracks[5]));
        QCOMPARE(c->tracks[5].localPath().has_value(), kept);
        QVERIFY(!filesIn(AppController::downloadFolder(*c->dataDir)).join(",").contains(".part"));
        if (!kept)
            QCOMPARE(c->message, kUnreachable);
    }

    // A connection that breaks mid-answer is a failed download, whether the
    // answer or only the library announced the size.
    void aDownloadCutShortIsAFailure_data() {
        // The two rows leave just one source for the expected size: the answer's own length in the
        // first, the library's 4000 in the second.
        QTest::addColumn<bool>("lengthAnnounced");
        QTest::addColumn<qint64>("librarySize");
        QTest::newRow("length announced, size not in the library") << true << qint64(0);
        QTest::newRow("no length, size in the library") << false << qint64(4000);
    }
    void aDownloadCutShortIsAFailure() {
        QFETCH(bool, lengthAnnounced);
        QFETCH(qint64, librarySize);
        Track::Fields f = c->tracks[5].fields();
        f.byteSize = librarySize;
        c->tracks[5] = Track(f);
        m_server->audio.insert(f.id, QByteArray(4000, 'a'));
        // The connection ends after 1000 of 4000 bytes. Without an announced length that can look
        // like a normal end, and the size from the library is what tells.
        FakeServer::Fault cut;
        cut.cutAfter = 1000;
        cut.announceLength = lengthAnnounced;
        cut.times = 1;
        m_server->fail("T2", cut);
        await(c->download(c->tracks[5]));
        QVERIFY(!trackWith(f.id).localPath());
        QCOMPARE(c->message, kUnreachable);
        // Neither the partial file nor a finished one may remain, or a broken file could be taken
        // for a copy.
        QCOMPARE(filesIn(AppController::downloadFolder(*c->dataDir)), QStringList());
        QVERIFY(c->downloads.isEmpty());
    }

    // Names made of the server's identifier and format stay inside the
    // downloads' own folder and never meet the store's file or one another.
    void downloadNamesStayInTheirFolder_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("saved"); // the file's name, empty when refused
        // The identifier is refused, not repaired: a name with a separator, a NUL or a line feed
        // gives no file and no request.
        QTest::newRow("identifier with a slash") << "../x"
                                                 << "MP3"
                                                 << "";
        QTest::newRow("backslash") << "a\\b"
                                   << "MP3"
                                   << "";
        // System calls end a name at the NUL, so this identifier would reach them as the store's
        // own file name.
        QTest::newRow("NUL after the store's name") << QString("library.sqlite") + QChar(0) << "MP3"
                                                    << "";
        QTest::newRow("line feed") << "a\nb"
                                   << "MP3"
                                   << "";
        // Accepted, since the downloads have a folder of their own and the same name there is a
        // different file.
        QTest::newRow("the store's own name") << "library"
                                              << "SQLite"
                                              << "library.sqlite";
        // Unlike the identifier, the format is reduced to its usable characters: the slashes and
        // dots go and "x" is left.
        QTest::newRow("format with slashes") << "t1"
                                             << "/../../x"
                                             << "t1.x";
        // Dropping the dot gives "mp3part". With the dot kept, the finished file would end in
        // ".part" and be deleted at the next start.
        QTest::newRow("a format that ends in part") << "t2"
                                                    << "mp3.part"
                                                    << "t2.mp3part";
        // An empty format gets the ending "audio".
        QTest::newRow("no format") << "t3"
                                   << ""
                                   << "t3.audio";
    }
    void downloadNamesStayInTheirFolder() {
        QFETCH(QString, id);
        QFETCH(QString, format);
        QFETCH(QString, saved);
        Track::Fields f = c->tracks[6].fields();
        f.id = id;
        f.format = format;
        f.byteSize = 3000;
        c->tracks << Track(f);
        m_server->audio.insert(id, QByteArray(3000, 'z'));
        const QString storeFile = c->store->path();
        // Listing the data folder and its parent before and after catches a file that lands
        // outside the downloads folder, under whatever name.
        const QStringList before = filesIn(*c->dataDir);
        const QStringList parentBefore = filesIn(*c->dataDir + "/..");
        m_server->clearRequests();
        await(c->download(c->tracks.last()));
        QCOMPARE(filesIn(*c->dataDir), before);
        QCOMPARE(filesIn(*c->dataDir + "/.."), parentBefore);
        QVERIFY(c->downloads.isEmpty());
        // The store is still a store and still answers.
        QFile file(storeFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // An SQLite file begins with these 15 characters and a NUL; the length of 16 takes in the
        // NUL that ends the literal.
        QCOMPARE(file.read(16), QByteArray("SQLite format 3", 16));
        QVERIFY(await(c->store->read("tracks")).has_value());
        const QString folder = AppController::downloadFolder(*c->dataDir);
        if (saved.isEmpty()) {
            // The refusal comes before the request, so the server is not even asked for the sound.
            QVERIFY(m_server->requestsFor("T2").isEmpty());
            QVERIFY(!c->tracks.last().localPath());
            QCOMPARE(filesIn(folder), QStringList());
        } else {
            QCOMPARE(*trackWith(id).localPath(), folder + "/" + saved);
            QCOMPARE(filesIn(folder), QStringList{saved});
        }
    }

    // A download that a crash cut short leaves a ".part" that the next start removes.
    void partialDownloadsAreRemovedAtTheNextStart() {
        const QString folder = AppController::downloadFolder(*c->dataDir);
        QVERIFY(QDir().mkpath(folder));
        // Partial files are looked for in the downloads folder and in the data folder itself.
        for (const QString& path : {folder + "/x.mp3.part", *c->dataDir + "/y.flac.part"}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("partial");
        }
        m_harness->stop();
        // The restart works on the same data and makes a new controller, so c has to be set again.
        c = &m_harness->start();
        c->ticker.stop();
        QVERIFY(!QFile::exists(folder + "/x.mp3.part"));
        QVERIFY(!QFile::exists(*c->dataDir + "/y.flac.part"));
    }

    // ---- streams

    // The stream route may redirect (a CDN, a file host): the engine gets the
    // address it ends at, with the token only when that is the server's own.
    void aRedirectedStreamCarriesTheTokenOnlyToTheServer_data() {
        QTest::addColumn<bool>("elsewhere");
        QTest::newRow("to another origin") << true;
        QTest::newRow("within the server") << false;
    }
    void aRedirectedStreamCarriesTheTokenOnlyToTheServer() {
        QFETCH(bool, elsewhere);
        const Track t = c->tracks[3];
        // With a local copy there would be no stream request to follow.
        QVERIFY(!t.localPath());
        // A second server on a port of its own; a different port is enough to make another origin.
        LocalHttpServer other;
        QVERIFY(other.listen());
        LocalHttpServer::Route tone;
        tone.contentType = "audio/wav";
        tone.body = sineWav(20);
        other.setRoute("/cdn/tone.wav", tone);
        const QByteArray route = "/api/tracks/" + t.id().toUtf8() + "/stream";
        if (elsewhere) {
            m_server->redirect(route, other.url("/cdn/tone.wav").toEncoded(), 302);
        } else {
            const QString sibling = c->tracks[4].id();
            // The target inside the server is another track's stream, which needs sound of its own
            // to be played.
            m_server->audio.insert(sibling, sineWav(20));
            m_server->redirect(route, "/api/tracks/" + sibling.toUtf8() + "/stream", 302);
        }
        m_server->clearRequests();
        await(c->playTrack(t));
        QTRY_VERIFY(c->playing);
        // A position that moves on shows that sound from the redirected address is being played.
        QTRY_VERIFY(c->position > 0.3);
        if (elsewhere) {
            QVERIFY(!other.requests().isEmpty());
            for (const auto& request : other.requests())
                QVERIFY(!request.headers.contains("authorization"));
            // Our own look at where the route leads, then the engine's reads.
            QVERIFY(other.requestsFor("/cdn/tone.wav").size() >= 2);
        } else {
            // Both the first address and the sibling's count as T2, so the token is checked on
            // either side of the redirect.
            const auto reads = m_server->requestsFor("T2");
            QVERIFY(!reads.isEmpty());
            for (const auto& request : reads)
                QCOMPARE(request.headers.value("authorization"), "Bearer " + c->token.toUtf8());
        }
    }

    void offlineDownloadsAreRefused() {
        // Set by hand while the server still runs, so the refusal comes from the controller's own
        // state and not from a failed request.
        c->online = false;
        await(c->download(c->tracks[7]));
        QCOMPARE(c->message, QStringLiteral("Для скачивания нужно подключение к серверу."));
        QVERIFY(m_server->requestsFor("T2").isEmpty());
    }

    void removingThePlayingCopyStopsPlaybackButKeepsTheQueue() {
        const Track t = c->tracks[8];
        await(c->download(t));
        // The copy in t was taken before the download and has no path; the list has the updated
        // track.
        const Track local = trackWith(t.id());
        QVERIFY(local.localPath());
        await(c->playTrack(local, c->tracks));
        QTRY_VERIFY(c->playing);
        const auto queueSize = c->queue.size();
        await(c->removeDownload(local));
        // The file is going away, so the track can't stay current. The queue keeps its length,
        // with its entries still there to play.
        QVERIFY(!c->current);
        QCOMPARE(c->queue.size(), queueSize);
        QVERIFY(!QFile::exists(*local.localPath()));
        QVERIFY(!trackWith(t.id()).localPath());
        // The engine reports the stop later than the controller does, so this is waited for.
        QTRY_VERIFY(!c->audio->player()->state().playing);
    }

    // ---- uploads

    void uploadsGoInChunks() {
        QTemporaryDir files;
        const QString ten = files.filePath("ten.mp3");
        const QString empty = files.filePath("empty.flac");
        {
            // The inner block closes the file, which writes its ten bytes out before the upload
            // reads them.
            QFile f(ten);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("0123456789");
        }
        QFile e(empty);
        QVERIFY(e.open(QIODevice::WriteOnly));
        e.close();
        // Ten bytes in chunks of 4 go as 4, 4 and 2 at the offsets 0, 4 and 8. The empty file
        // needs no chunk, so three are expected for both files together.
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
        // The empty file is completed too: it is created with 0 bytes and finished without a chunk
        // in between.
        QCOMPARE(m_server->requestsFor("U3").size(), 2);
        QCOMPARE(m_server->uploaded.value("ten.mp3"), QByteArray("0123456789"));
        QVERIFY(!c->busy);
        QVERIFY(c->trackCount() > 12); // the refresh brought them in
    }

    void aFailedUploadIsAbandonedAndStopsTheRun() {
        QTemporaryDir files;
        QStringList paths;
        // Each file has ten bytes and so needs three chunks of at most 4.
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
                    // The three chunks of a.mp3 are numbers 1 to 3, so the fourth is the first of
                    // b.mp3; the fault is set when that one is seen.
                    if (r.route == "U2" && ++u2 == 4)
                        m_server->fail("U2", fault);
                });
        m_picked = paths;
        await(c->uploadFiles());
        QCOMPARE(c->message, QStringLiteral("Диск сервера заполнен"));
        QVERIFY(m_server->uploaded.contains("a.mp3"));
        QVERIFY(!m_server->uploaded.contains("b.mp3"));
        // The broken upload is ended on the server with one U4. The file finished before it stays,
        // and the run stops there.
        QCOMPARE(m_server->requestsFor("U4").size(), 1);
        QCOMPARE(m_server->requestsFor("U1").size(), 2); // the third never started
        QVERIFY(!c->busy);
        QVERIFY(!m_server->requestsFor("T1").isEmpty());
    }

    // What the creation answers decides whether there is an upload to end:
    // with an id there is, and it is finished or abandoned, never left open.
    void theCreationAnswerOfAnUpload_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QByteArray>("ending"); // "U3", "U4" or "" for neither
        // Without an id there is nothing to name in a closing request, so neither ending is sent.
        QTest::newRow("no id") << QByteArray(R"({"chunk_bytes":4})") << 10 << QByteArray();
        QTest::newRow("chunk size missing")
            << QByteArray(R"({"id":"up-1"})") << 10 << QByteArray("U4");
        // Chunks of 0 bytes would never move the offset forward, so a file with content can't be
        // sent this way.
        QTest::newRow("chunk size 0")
            << QByteArray(R"({"id":"up-1","chunk_bytes":0})") << 10 << QByteArray("U4");
        // A number written as text is not taken as a number, so this row ends like the missing
        // size.
        QTest::newRow("chunk size as text")
            << QByteArray(R"({"id":"up-1","chunk_bytes":"4"})") << 10 << QByteArray("U4");
        // (The server's own answer, so that it knows the upload it completes.)
        QTest::newRow("empty file, chunk size 0") << QByteArray() << 0 << QByteArray("U3");
    }
    void theCreationAnswerOfAnUpload() {
        QFETCH(QByteArray, answer);
        QFETCH(int, bytes);
        QFETCH(QByteArray, ending);
        QTemporaryDir files;
        QFile f(files.filePath("song.mp3"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
        f.close();
        // An empty row means the server's real answer, here with a chunk size of 0. That is
        // acceptable for an empty file, which has no bytes to divide.
        if (answer.isEmpty())
            m_server->uploadChunkBytes = 0;
        else
            m_server->fail("U1", {201, answer, "application/json", 0, false, 1});
        m_picked = {f.fileName()};
        await(c->uploadFiles());
        // Holds for all the rows: either the answer is refused before a chunk is sent, or there is
        // nothing to send.
        QVERIFY(m_server->requestsFor("U2").isEmpty());
        QCOMPARE(m_server->requestsFor("U3").size(), ending == "U3" ? 1 : 0);
        QCOMPARE(m_server->requestsFor("U4").size(), ending == "U4" ? 1 : 0);
        // The abandoned upload is the one named in the answer, even though the rest of that answer
        // was unusable.
        if (ending == "U4")
            QCOMPARE(m_server->requestsFor("U4").first().path, QByteArray("/api/uploads/up-1"));
        QVERIFY(!c->busy);
    }

    void uploadsNeedAServer() {
        // As with downloads, the controller's own state decides, and the user gets a message that
        // speaks of uploading.
        c->online = false;
        await(c->uploadFiles());
        QCOMPARE(c->message, QStringLiteral("Для загрузки нужно подключение к серверу."));
    }
};

QTEST_GUILESS_MAIN(TestLibrary)
#include "tst_library.moc"
