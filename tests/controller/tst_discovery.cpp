/*
 * Runs the controller against a fake server to check outside searches, previews, imports and
 * recommendations. init() brings the server up, saves an account that points at it and starts the
 * controller, so a test begins online with ten library tracks and two outside results. Tests then
 * act through the controller and look at both ends: the controller's public fields, and the
 * requests the server recorded under short route names such as D1 for a search and D2 for a
 * preview. Faults set with fail() delay or replace an answer, which gives the late, refused and
 * overtaken cases.
 */
#include "support/await.h"
#include "support/controllerharness.h"
#include "support/fakeserver.h"
#include "support/wav.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

namespace {

// The id comes back in the controller as part of a longer one: item "2" becomes the track
// "external-soundcloud-2", which the preview tests compare with.
Json externalItem(const QString& id, const QString& url) {
    return Json(JsonObject{{"id", id},
                           {"source", "soundcloud"},
                           {"title", "Found " + id},
                           {"artist", "Somebody"},
                           {"url", url},
                           {"duration", 3.5}});
}

} // namespace

// Searching the library and the outside platforms, previews and imports.
class TestDiscovery : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    // Declared after the server, so it is also destroyed first if cleanup() has not run.
    std::unique_ptr<ControllerHarness> m_harness;
    // Borrowed from the harness. It is valid from start() until the harness is reset, so init()
    // must set it again for each test.
    AppController* c = nullptr;

private Q_SLOTS:
    // The order matters: the server must listen before its address can be saved, and the account
    // must be saved before start(), which is what gets the controller online.
    void init() {
        m_server = std::make_unique<FakeServer>();
        QVERIFY(m_server->listen());
        m_server->generateLibrary(10, 1, 11);
        m_server->token = QStringLiteral("t0ken");
        m_server->externalItems = {externalItem("1", "https://soundcloud.example/a"),
                                   externalItem("2", "https://soundcloud.example/b")};
        m_harness = std::make_unique<ControllerHarness>();
        m_harness->saveAccount(m_server->baseUrl(), m_server->username, m_server->token);
        c = &m_harness->start();
        // With the ticker stopped, no periodic work runs between a test's steps and the recorded
        // requests stay those the test caused.
        c->ticker.stop();
        QVERIFY(c->online);
    }
    void cleanup() {
        // The controller goes before the server it talks to.
        m_harness.reset();
        m_server.reset();
    }

    // Only this machine knows where its copies are: a path or a demo flag in
    // a server's answer (the library, a recommendation) is not taken, and
    // such a track is streamed, not opened from that path.
    void noLocalPathComesFromTheServer() {
        // The file really exists and holds playable sound, so a controller that believed the path
        // could open it, and the checks below would notice.
        const QString planted = QDir::temp().filePath("tavune-planted.wav");
        QVERIFY(writeSineWav(planted, 5));
        JsonObject stranger = m_server->serverTrack(m_server->tracks[0]).toObject();
        // One recommendation is a track the library lacks and the other is one it has, as the two
        // may be turned into tracks in different ways.
        stranger.insert("id", Json("not-in-library"));
        stranger.insert("local_path", Json(planted));
        stranger.insert("demo", Json(true));
        JsonObject known = m_server->serverTrack(m_server->tracks[1]).toObject();
        known.insert("local_path", Json(planted));
        m_server->recommendations = {
            Json(JsonObject{{"track", Json(stranger)}, {"reason", Json("Похожее звучание")}}),
            Json(JsonObject{{"track", Json(known)}, {"reason", Json("Похожее звучание")}})};
        m_server->audio.insert("not-in-library", sineWav(5));
        await(c->recommend());
        QCOMPARE(c->suggestions.size(), 2);
        for (const Suggestion& s : std::as_const(c->suggestions)) {
            QVERIFY(!s.track().localPath());
            QVERIFY(!s.track().demo());
        }
        m_server->clearRequests();
        await(c->playTrack(c->suggestions[0].track()));
        QTRY_VERIFY(c->playing);
        // Playing alone would not tell a stream from the planted file; the recorded stream request
        // does.
        QCOMPARE(m_server->requestsFor("T2").first().path,
                 QByteArray("/api/tracks/not-in-library/stream"));
        QFile::remove(planted);
    }

    void theLocalFilter() {
        c->search("");
        QCOMPARE(c->visible().size(), 10);
        c->search(c_album().toUpper()); // album text, any case
        QVERIFY(!c->visible().isEmpty());
        // The local filter takes the text as typed, so two leading blanks match no title. The
        // outside search trims the same text.
        c->search("  " + c_title()); // the blanks are part of the text
        QVERIFY(c->visible().isEmpty());
    }

    // One character never searches outside; two without a local match do,
    // 650 ms after the last keystroke, with the text trimmed.
    void theAutomaticExternalSearch() {
        c->search("z");
        // Longer than the 650 ms delay, so a search that was going to start would have been
        // recorded by now.
        QTest::qWait(900);
        QVERIFY(m_server->requestsFor("D1").isEmpty());
        QElapsedTimer clock;
        // Started before the first keystroke, so the time measured includes the whole delay after
        // the last one.
        clock.start();
        c->search(" zq");
        c->search(" zqx ");
        // Two keystrokes give one request, and its text is that of the second: typing again
        // restarts the delay instead of adding a search.
        QTRY_COMPARE(m_server->requestsFor("D1").size(), 1);
        QVERIFY(clock.elapsed() >= 650);
        QCOMPARE(m_server->requestsFor("D1").first().query.queryItemValue("q"),
                 QStringLiteral("zqx"));
        QTRY_VERIFY(!c->externalSearching);
        QCOMPARE(c->externalResults.size(), 2);
        QVERIFY(c->externalNotes.isEmpty());

        // A local match never goes outside.
        m_server->clearRequests();
        // The beginning of a real title matches at least that track, so this text is long enough
        // for an outside search but has a local result.
        c->search(c_title().left(4));
        QTest::qWait(900);
        QVERIFY(m_server->requestsFor("D1").isEmpty());
    }

    void clearingCancelsARunningSearch() {
        // The answer is held back for 2000 ms. The wait for the abort below ends at 1500 ms, so it
        // can't be met by a request that simply ran to its end.
        m_server->fail("D1", {0, {}, "application/json", 2000, false, 1});
        c->search("zzzz");
        QTRY_VERIFY(c->externalSearching);
        c->search("");
        QVERIFY(!c->externalSearching);
        // The request is dropped on the wire, not left to run out.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->aborted().size(), 1, 1500);
        QCOMPARE(m_server->aborted().first().route, QByteArray("D1"));
        QCOMPARE(m_server->aborted().first().query.queryItemValue("q"), QStringLiteral("zzzz"));
        QVERIFY(c->externalResults.isEmpty());
        QVERIFY(c->externalNotes.isEmpty());
    }

    // A platform's error text becomes a note, while platforms without an error add nothing. A
    // missing list and a null one both mean no notes.
    void providerNotes_data() {
        QTest::addColumn<QByteArray>("providers"); // empty: left out
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("missing") << QByteArray() << QStringList();
        QTest::newRow("null") << QByteArray("null") << QStringList();
        QTest::newRow("one failing platform")
            << QByteArray(
                   R"([{"name":"youtube"},{"name":"bandcamp","error":"Bandcamp недоступен"}])")
            << QStringList{"Bandcamp недоступен"};
    }
    void providerNotes() {
        QFETCH(QByteArray, providers);
        QFETCH(QStringList, notes);
        // No value leaves the field out of the answer, which is a different case from a JSON null.
        m_server->providers =
            providers.isEmpty() ? std::nullopt : std::optional(Json::parse(providers));
        // Setting the text directly and calling searchExternal() skips the typing delay, so the
        // test awaits exactly one search.
        c->query = "zz";
        await(c->searchExternal());
        QCOMPARE(c->externalNotes, notes);
        // One platform's failure does not cost the user the results of the others.
        QCOMPARE(c->externalResults.size(), 2);
    }

    void aFailedSearchBecomesANote() {
        m_server->fail(
            "D1", {502, R"({"error":"Площадки не отвечают"})", "application/json", 0, false, 1});
        c->query = "zz";
        await(c->searchExternal());
        QCOMPARE(c->externalNotes, QStringList{"Площадки не отвечают"});
        // The error belongs beside the results, so the general message stays empty.
        QCOMPARE(c->message, QString());
    }

    void demoModeNeverSearchesOutside() {
        c->demo = true;
        c->query = "zz";
        await(c->searchExternal());
        QCOMPARE(c->message,
                 QStringLiteral("Войди или зарегистрируйся в настройках для поиска на площадках."));
        QVERIFY(m_server->requestsFor("D1").isEmpty());
    }

    void listeningOnlineStoresTheLeftTrackAndEmptiesTheQueue() {
        await(c->download(c->tracks[0]));
        await(c->playTrack(c->tracks[0], c->tracks));
        c->listened = 5;
        // Copied now because starting the preview clears the event id. The event itself must still
        // be in the history afterwards.
        const QString leftEvent = *c->eventId;
        const ExternalTrack ext = ExternalTrack::fromJson(m_server->externalItems[1]);
        await(c->playExternal(ext));
        QVERIFY(c->events.contains(leftEvent));
        QCOMPARE(c->current->id(), QStringLiteral("external-soundcloud-2"));
        QVERIFY(c->queue.isEmpty());
        // A preview is not a library track, so no listening event is opened for it.
        QVERIFY(!c->eventId);
        QVERIFY(!c->resolvingUrl);
        const auto d2 = m_server->requestsFor("D2");
        QCOMPARE(d2.first().body, QByteArray("{\"url\":\"https:/"
                                             "/soundcloud.example/b\"}"));
        QTRY_VERIFY(c->playing);
    }

    void onlyTheSecondOfTwoQuickPreviewsPlays() {
        // Both tasks are started before either is awaited, so the second request overtakes the
        // first while that one is still under way.
        auto first = c->playExternal(ExternalTrack::fromJson(m_server->externalItems[0]));
        auto second = c->playExternal(ExternalTrack::fromJson(m_server->externalItems[1]));
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(c->current->id(), QStringLiteral("external-soundcloud-2"));
        // Checked in the player as well: the controller could show the second track while the
        // first one sounds.
        QCOMPARE(c->audio->nowPlaying()->id, QStringLiteral("external-soundcloud-2"));
    }

    // The preview address must be the server's own audio path.
    void streamPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        const QString id = "0123abcd-0123-4567-89ab-0123456789ab";
        QTest::newRow("lower-case uuid") << "/api/discovery/audio/" + id << true;
        QTest::newRow("upper-case hex") << "/api/discovery/audio/" + id.toUpper() << false;
        QTest::newRow("query string") << "/api/discovery/audio/" + id + "?x=1" << false;
        QTest::newRow("other prefix") << "/api/tracks/audio/" + id << false;
        QTest::newRow("full URL") << "https://evil.example/api/discovery/audio/" + id << false;
        // In many regular expressions a closing dollar sign also matches before a final line feed,
        // so a pattern that looks exact can let this row through.
        QTest::newRow("new line after") << "/api/discovery/audio/" + id + "\n" << false;
    }
    void streamPaths() {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        const QByteArray body = Json(JsonObject{{"stream_path", path}, {"format", "MP3"}}).dump();
        // A fault with status 200 replaces the answer's body, which lets the test choose the
        // address while the request itself succeeds.
        m_server->fail("D2", {200, body, "application/json", 0, false, 1});
        await(c->playExternal(ExternalTrack::fromJson(m_server->externalItems[0])));
        if (accepted) {
            QCOMPARE(c->current->id(), QStringLiteral("external-soundcloud-1"));
        } else {
            // The server answered, with something the player will not play.
            QCOMPARE(c->message, QStringLiteral("Сервер ответил непонятно. Попробуй позже."));
            // A refused address must not leave a half-started preview as the current track.
            QVERIFY(!c->current);
        }
    }

    void importAddsToTheLibraryThroughARefresh() {
        const auto before = c->tracks.size();
        await(c->importExternal(ExternalTrack::fromJson(m_server->externalItems[0])));
        QCOMPARE(
            c->message,
            QStringLiteral(
                "Трек добавлен на сервер. Он доступен в библиотеке и на странице исполнителя."));
        QVERIFY(c->importedUrls.contains("https://soundcloud.example/a"));
        QCOMPARE(c->tracks.size(), before + 1);
        QVERIFY(!c->busy);
    }

    // Dragging the slider only moves the number; releasing asks the server once.
    void theDiscoverySliderCallsTheServerOnRelease() {
        // Start-up may have asked for recommendations already; clearing leaves R1 to count just
        // what the slider causes.
        m_server->clearRequests();
        for (double v : {0.1, 0.2, 0.35, 0.5})
            c->previewDiscovery(v);
        QCOMPARE(c->discovery, 0.5);
        QVERIFY(m_server->requestsFor("R1").isEmpty());
        await(c->setDiscovery(0.5));
        QCOMPARE(m_server->requestsFor("R1").size(), 1);
        // The released value is also written to the store.
        QCOMPARE(await(c->store->read("discovery"))->toDouble(), 0.5);
    }

    // An answer that arrives after the text changed is dropped.
    void anOvertakenAnswerChangesNothing() {
        // Held back for 600 ms, which leaves time to change the text while the search is running.
        m_server->fail("D1", {0, {}, "application/json", 600, false, 1});
        c->query = "zz";
        auto slow = c->searchExternal();
        QTRY_VERIFY(c->externalSearching);
        c->query = "zzz";
        // The running search was started under the old serial. With the number raised, its answer
        // no longer belongs to the current text, and neither results nor notes may be taken from
        // it.
        ++c->searchSerial; // what typing does
        await(std::move(slow));
        QVERIFY(c->externalResults.isEmpty());
        QVERIFY(c->externalNotes.isEmpty());
    }

    void artistKeys() {
        // The key ignores case, outer blanks and the kind or number of blanks between words: a tab
        // and three spaces both count as one space.
        QCOMPARE(AppController::artistKey("  The   Night\tRiders \n"),
                 AppController::artistKey("the night riders"));
        const QString name = c->tracks[0].artist();
        c->openArtist("  " + name.toUpper() + " ");
        QVERIFY(!c->artistTracks(*c->artist).isEmpty());
        for (const Track& t : c->artistTracks(*c->artist))
            QCOMPARE(AppController::artistKey(t.artist()), AppController::artistKey(name));
        c->closeArtist();
        QVERIFY(!c->artist);
    }

private:
    QString c_title() const { return m_server->tracks.first().title(); }
    // A track may have no album, so the first one that has a name is taken.
    QString c_album() const {
        for (const Track& t : m_server->tracks)
            if (!t.album().isEmpty())
                return t.album();
        return {};
    }
};

// Runs the tests under a QCoreApplication, with no window system needed. The moc include that
// follows is required because the class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
