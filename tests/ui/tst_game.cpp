#include "guessgame.h"
#include "shellwindow.h"
#include "support/await.h"
#include "support/controllerharness.h"
#include "support/fakeserver.h"
#include "support/wav.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QTest>

#include <memory>

namespace {

const QString kTooFew = QStringLiteral("Для игры нужно хотя бы 4 доступных трека.");

QSet<QString> idSet(const QList<Track>& tracks) {
    QSet<QString> out;
    for (const Track& t : tracks)
        out.insert(t.id());
    return out;
}

Track withFields(const Track& from, const QString& id, std::optional<QString> localPath,
                 double durationSeconds) {
    Track::Fields f = from.fields();
    f.id = id;
    f.title = QStringLiteral("Title of ") + id;
    f.localPath = std::move(localPath);
    f.durationSeconds = durationSeconds;
    f.demo = false;
    return Track(std::move(f));
}

} // namespace

// The games page in the real main window over a real controller, with real
// libmpv on the null output and, online, a real fake server streaming tones.
class TestGame : public QObject {
    Q_OBJECT

    ControllerHarness m_harness;
    AppController* c = nullptr;
    QList<Track> m_demoTracks;
    std::unique_ptr<ShellWindow> w;
    FakeServer m_server;

    QQuickItem* pageItem(const char* name) const {
        return w->item(QString::fromLatin1(name), true);
    }
    GuessGame* game() const {
        QQuickItem* page = w->page();
        return page ? page->findChild<GuessGame*>() : nullptr;
    }
    QString text(const char* name) const {
        QQuickItem* i = pageItem(name);
        return i ? i->property("text").toString() : QString();
    }
    QString playerTitle() const {
        return w->item(QStringLiteral("playerTitle"))->property("text").toString();
    }
    QList<QQuickItem*> optionButtons() const {
        return w->items(QStringLiteral("gameOption"), w->page());
    }
    QQuickItem* optionButton(const QString& id) const {
        for (QQuickItem* b : optionButtons())
            if (b->property("modelData").toMap().value(QStringLiteral("trackId")).toString() == id)
                return b;
        return nullptr;
    }
    QString wrongOption() const {
        for (const Track& t : game()->options)
            if (t.id() != game()->answerId())
                return t.id();
        return {};
    }

    void openGames() {
        w->setSection(Section::Games);
        QTRY_VERIFY(w->page() && w->page()->objectName() == QStringLiteral("gamesPage"));
        QVERIFY(game());
    }
    // Starts the next round with the page's own button and waits until its clip plays.
    void playRound() {
        const int before = game()->round;
        w->click(pageItem(before == 0 ? "startGameButton" : "nextRoundButton"));
        QTRY_COMPARE(game()->round, before + 1);
        QTRY_VERIFY(!game()->loading);
        QTRY_VERIFY(c->playing);
    }
    void pick(const QString& id) {
        QQuickItem* button = optionButton(id);
        QVERIFY(button);
        QVERIFY(button->isEnabled());
        w->click(button);
        QTRY_COMPARE(game()->pickedId(), id);
    }
    // An offline library of `count` tracks with a file, each with this
    // length in its record, made from the demo files.
    QList<Track> localTracks(int count, double durationSeconds) const {
        QList<Track> out;
        for (int i = 0; i < count; ++i)
            out << withFields(m_demoTracks[i % m_demoTracks.size()],
                              QStringLiteral("local-%1").arg(i),
                              m_demoTracks[i % m_demoTracks.size()].localPath(), durationSeconds);
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        c = &m_harness.start();
        // Time moves only when a test moves it.
        c->ticker.stop();
        m_demoTracks = c->tracks;
        QCOMPARE(m_demoTracks.size(), 6);
        QVERIFY(m_server.listen());
        m_server.token = QStringLiteral("game-token");
    }

    void init() {
        c->tracks = m_demoTracks;
        c->hidden.clear();
        c->demo = true;
        c->online = false;
        c->server.clear();
        c->token.clear();
        c->notice(QString());
        w = std::make_unique<ShellWindow>(*c, QSize(1280, 1000));
        QTRY_VERIFY(w->page());
    }

    void cleanup() {
        w.reset();
        // Play requests still on their way would land in the next test.
        QTRY_VERIFY(c->playChain.isFinished());
        await(c->audio->stop());
        c->current.reset();
        c->queue.clear();
        c->eventId.reset();
        c->gameActive = false;
        c->listened = 0;
        c->playing = false;
        c->buffering = false;
        c->position = 0;
    }

    void theShuffleMakesEveryOrderEquallyLikely() {
        // A shuffle that swaps with any position, not only the ones not yet
        // placed, makes some of the 24 orders almost twice as likely as others.
        QRandomGenerator random(20240611);
        QMap<QString, int> seen;
        const int runs = 24000;
        for (int i = 0; i < runs; ++i) {
            QList<char> list{'a', 'b', 'c', 'd'};
            GuessGame::shuffle(list, random);
            ++seen[QString::fromLatin1(list.data(), list.size())];
        }
        QCOMPARE(seen.size(), 24);
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            QVERIFY2(it.value() > 850 && it.value() < 1150,
                     qPrintable(QStringLiteral("%1 came %2 times").arg(it.key()).arg(it.value())));
    }

    // ---- which tracks can be played

    void theGameUsesTheTracksItCanPlay_data() {
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("withFile");
        QTest::addColumn<int>("withoutFile");
        QTest::addColumn<bool>("starts");
        // Online: every track, hidden ones too, streamed from the server.
        QTest::newRow("online, four streamed, two of them hidden") << true << 0 << 4 << true;
        QTest::newRow("online, three tracks") << true << 0 << 3 << false;
        // Offline: only tracks with a file; the others do not count.
        QTest::newRow("offline, four files among six") << false << 4 << 2 << true;
        QTest::newRow("offline, three files among six") << false << 3 << 3 << false;
    }

    void theGameUsesTheTracksItCanPlay() {
        QFETCH(bool, online);
        QFETCH(int, withFile);
        QFETCH(int, withoutFile);
        QFETCH(bool, starts);

        QList<Track> library = localTracks(withFile, 24);
        QList<Track> streamed;
        for (int i = 0; i < withoutFile; ++i)
            streamed << withFields(m_demoTracks[0], QStringLiteral("remote-%1").arg(i),
                                   std::nullopt, 20);
        library << streamed;
        m_server.tracks = streamed;
        for (const Track& t : streamed)
            m_server.audio.insert(t.id(), sineWav(20));
        c->tracks = library;
        c->demo = false;
        c->online = online;
        c->server = m_server.baseUrl();
        c->token = m_server.token;
        if (!streamed.isEmpty()) {
            c->hidden.insert(streamed[0].id());
            c->hidden.insert(streamed.last().id());
        }
        const QSet<QString> playable = idSet(online ? library : library.mid(0, withFile));

        // Something plays with its queue, which a refused game leaves alone.
        await(c->playTrack(library[0], library));
        const QString before = c->current->id();
        openGames();

        if (!starts) {
            w->click(pageItem("startGameButton"));
            QTRY_COMPARE(c->message, kTooFew);
            QCOMPARE(game()->round, 0);
            QVERIFY(!c->gameActive);
            QVERIFY(pageItem("startGameButton"));
            QCOMPARE(c->current->id(), before);
            QCOMPARE(idSet(c->queue), idSet(library));
            QVERIFY(c->playing);
            return;
        }
        // Exactly four: every round offers the same four.
        for (int round = 1; round <= 3; ++round) {
            playRound();
            QCOMPARE(idSet(game()->options), playable);
            QCOMPARE(int(optionButtons().size()), 4);
            QCOMPARE(c->current->id(), game()->answerId());
            QVERIFY(c->queue.isEmpty());
            QVERIFY(c->message.isEmpty());
            pick(game()->answerId());
        }
        QCOMPARE(c->audio->nowPlaying()->id, game()->answerId());
    }

    // ---- the score

    void theScoreLineCountsPickedRounds() {
        openGames();
        QCOMPARE(w->pageTitle(), QStringLiteral("Музыка, с которой можно играть"));
        QCOMPARE(w->pageSubtitle(), QStringLiteral("Небольшой перерыв. Всё из твоей библиотеки."));
        QVERIFY(!pageItem("roundText"));

        playRound();
        QCOMPARE(text("roundText"), QStringLiteral("РАУНД 1"));
        QCOMPARE(text("scoreText"), QStringLiteral("0 / 0 верно"));
        pick(game()->answerId());
        QTRY_COMPARE(text("scoreText"), QStringLiteral("1 / 1 верно"));

        playRound();
        QCOMPARE(text("scoreText"), QStringLiteral("1 / 1 верно"));
        pick(game()->answerId());

        playRound();
        QCOMPARE(text("roundText"), QStringLiteral("РАУНД 3"));
        QCOMPARE(text("scoreText"), QStringLiteral("2 / 2 верно"));
        QCOMPARE(pageItem("roundSymbol")->property("symbol").toString(),
                 QStringLiteral("equalizer"));
        QVERIFY(pageItem("replayButton"));
        QVERIFY(!pageItem("nextRoundButton"));

        const QString wrong = wrongOption();
        pick(wrong);
        QTRY_COMPARE(text("scoreText"), QStringLiteral("2 / 3 верно"));
        QCOMPARE(game()->rightAnswers, 2);
        // After a pick: every option is disabled; the answer and the wrong
        // pick are marked; the replay gives way to the next round.
        for (QQuickItem* b : optionButtons())
            QVERIFY(!b->isEnabled());
        QVERIFY(optionButton(game()->answerId())->property("markedRight").toBool());
        QVERIFY(optionButton(wrong)->property("pickedWrongly").toBool());
        QCOMPARE(pageItem("roundSymbol")->property("symbol").toString(), QStringLiteral("info"));
        QVERIFY(!pageItem("replayButton"));
        QVERIFY(pageItem("nextRoundButton"));
    }

    // ---- the clip

    void theClipPlaysFiveSecondsFromAQuarter_data() {
        QTest::addColumn<double>("durationSeconds");
        QTest::addColumn<double>("start");
        // The record's length counts, not the file's (24 s).
        QTest::newRow("40 s in the record") << 40.0 << 10.0;
        QTest::newRow("no length in the record") << 0.0 << 0.0;
    }

    void theClipPlaysFiveSecondsFromAQuarter() {
        QFETCH(double, durationSeconds);
        QFETCH(double, start);
        c->tracks = localTracks(4, durationSeconds);
        openGames();
        GuessGame* g = game();

        // Timed from the moment the clip's timer starts.
        QElapsedTimer clip;
        connect(g, &GuessGame::changed, this, [&] {
            if (!g->loading && !clip.isValid() && g->round == 1)
                clip.start();
        });
        w->click(pageItem("startGameButton"));
        QTRY_VERIFY(clip.isValid());
        QVERIFY(g->clipTimer.isActive());
        QTRY_VERIFY(c->playing && c->position > start + 0.2);
        QVERIFY(c->position >= start && c->position < start + 3);

        // Paused after five seconds, not before, with the clip heard through.
        QTRY_VERIFY_WITH_TIMEOUT(!c->playing, 9000);
        QVERIFY(clip.elapsed() >= GuessGame::clipMs);
        QVERIFY2(c->position > start + 3.5 && c->position < start + 7,
                 qPrintable(QString::number(c->position)));
        QCOMPARE(c->current->id(), g->answerId());

        // Replay: back to the clip's start, and five seconds again.
        clip.start();
        w->click(pageItem("replayButton"));
        QTRY_VERIFY(c->playing);
        QTRY_VERIFY(c->position < start + 2);
        QTRY_VERIFY_WITH_TIMEOUT(!c->playing, 9000);
        QVERIFY(clip.elapsed() >= GuessGame::clipMs);
        QVERIFY(c->position > start + 3.5 && c->position < start + 7);
        QCOMPARE(g->round, 1);
        QVERIFY(g->pickedId().isEmpty());
    }

    void aPickPausesAtOnceAndLaterPicksAreIgnored() {
        openGames();
        GuessGame* g = game();
        playRound();
        QVERIFY(g->clipTimer.isActive());
        const QString wrong = wrongOption();
        w->click(optionButton(wrong));
        QVERIFY(!g->clipTimer.isActive());
        // Well inside the clip's five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!c->playing, 1500);

        // A second pick, by the button or directly, changes nothing.
        w->click(optionButton(g->answerId()));
        g->choose(g->options.constFirst());
        g->chooseOption(g->answerId());
        QCOMPARE(g->pickedId(), wrong);
        QCOMPARE(g->rightAnswers, 0);
        QCOMPARE(text("scoreText"), QStringLiteral("0 / 1 верно"));
    }

    void picksWhileARoundLoadsAreIgnored() {
        openGames();
        GuessGame* g = game();
        int tries = 0;
        QStringList whileLoading;
        connect(g, &GuessGame::changed, this, [&] {
            if (!g->loading)
                return;
            ++tries;
            // What the page shows meanwhile: the hourglass, nothing to press.
            whileLoading << pageItem("roundSymbol")->property("symbol").toString();
            for (QQuickItem* b : optionButtons())
                if (b->isEnabled())
                    whileLoading << QStringLiteral("an enabled option");
            if (pageItem("replayButton")->isEnabled())
                whileLoading << QStringLiteral("an enabled replay");
            g->chooseOption(g->answerId());
            g->choose(g->options.constFirst());
        });
        playRound();
        QCOMPARE(tries, 1);
        QCOMPARE(whileLoading, QStringList{QStringLiteral("hourglass")});
        QVERIFY(g->pickedId().isEmpty());
        QCOMPARE(g->rightAnswers, 0);
        QVERIFY(g->clipTimer.isActive());
        const QList<QQuickItem*> buttons = optionButtons();
        QVERIFY(std::all_of(buttons.cbegin(), buttons.cend(),
                            [](QQuickItem* b) { return b->isEnabled(); }));
    }

    // A second press on the button while its round is being prepared (a
    // double click) starts nothing more: one round is counted and played.
    void aDoubleClickStartsOneRound_data() {
        QTest::addColumn<bool>("first");
        QTest::newRow("Начать игру") << true;
        QTest::newRow("Следующий раунд") << false;
    }

    void aDoubleClickStartsOneRound() {
        QFETCH(bool, first);
        openGames();
        if (!first) {
            playRound();
            pick(game()->answerId());
        }
        const int before = game()->round;
        const int serial = c->playSerial;
        QQuickItem* button = pageItem(first ? "startGameButton" : "nextRoundButton");
        w->click(button);
        w->click(button);
        QTRY_VERIFY(game()->round > before && !game()->loading && c->playing);
        QTest::qWait(300);
        QCOMPARE(game()->round, before + 1);
        QCOMPARE(c->playSerial, serial + 1);
        QCOMPARE(c->current->id(), game()->answerId());
        QVERIFY(game()->clipTimer.isActive());
    }

    // ---- a whole round in demo mode

    void aWholeRoundInDemoModeWithRealAudio() {
        // Demo mode, no server to reach.
        c->server = QStringLiteral("http://127.0.0.1:9");
        openGames();
        GuessGame* g = game();
        playRound();
        QVERIFY(c->gameActive);
        QCOMPARE(playerTitle(), QStringLiteral("Угадай трек"));
        QCOMPARE(c->current->id(), g->answerId());
        QCOMPARE(c->audio->nowPlaying()->id, g->answerId());
        QVERIFY(c->queue.isEmpty());
        QVERIFY(c->eventId);
        const double start = GuessGame::clipStart(*g->answer);
        QCOMPARE(start, 6.0);
        // The clip plays from the quarter of the 24-second demo track.
        QTRY_VERIFY(c->position > start + 1);
        c->tick();
        c->tick();
        const QString firstEvent = *c->eventId;

        pick(g->answerId());
        QTRY_VERIFY(!c->playing);
        QCOMPARE(text("scoreText"), QStringLiteral("1 / 1 верно"));
        QCOMPARE(pageItem("roundSymbol")->property("symbol").toString(), QStringLiteral("check"));

        // The next round is an ordinary play request: the clip left with
        // time to go is stored as skipped.
        playRound();
        QCOMPARE(text("roundText"), QStringLiteral("РАУНД 2"));
        QVERIFY(*c->eventId != firstEvent);
        QVERIFY(c->events.contains(firstEvent));
        QVERIFY(c->events[firstEvent][u"skipped"].toBool());
        QVERIFY(c->message.isEmpty());
    }

    // ---- leaving the page

    void leavingThePageEndsTheGame_data() {
        QTest::addColumn<QString>("when");
        QTest::newRow("while the clip plays") << "clip";
        QTest::newRow("after a pick paused it") << "picked";
        QTest::newRow("while the player pauses for a new round") << "pausing";
        QTest::newRow("while the round's track loads") << "loading";
    }

    void leavingThePageEndsTheGame() {
        QFETCH(QString, when);
        // Something plays with its queue before the game.
        await(c->playTrack(m_demoTracks[0], m_demoTracks));
        openGames();
        QPointer<GuessGame> g = game();

        if (when == u"clip" || when == u"picked") {
            playRound();
            if (when == u"picked") {
                pick(wrongOption());
                QTRY_VERIFY(!c->playing);
            }
            w->setSection(Section::Home);
        } else if (when == u"pausing") {
            w->click(pageItem("startGameButton"));
            w->setSection(Section::Home);
        } else {
            connect(g, &GuessGame::changed, this, [&] {
                if (g->loading)
                    QMetaObject::invokeMethod(
                        this, [this] { w->setSection(Section::Home); }, Qt::QueuedConnection);
            });
            w->click(pageItem("startGameButton"));
        }
        QTRY_VERIFY(g.isNull());
        QTRY_VERIFY(c->playChain.isFinished());
        QVERIFY(!c->gameActive);
        QTRY_VERIFY(!c->playing && !c->audio->player()->state().playing);
        // (Left while pausing, the round may not have begun: then the queue
        // is the one from before the game.)
        if (when != u"pausing")
            QVERIFY(c->queue.isEmpty());
        // The player bar names the loaded track again.
        QTRY_COMPARE(playerTitle(), c->current->title());

        // Coming back starts from the beginning.
        openGames();
        QCOMPARE(game()->round, 0);
        QVERIFY(pageItem("startGameButton"));
        QVERIFY(!c->gameActive);
    }

    // ---- screenshots for a person to look at (only when asked for)

    void screenshots() {
        const QString folder = qEnvironmentVariable("TAVUNE_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("set TAVUNE_SCREENSHOTS to a folder to write screenshots of the game");
        QDir().mkpath(folder);
        for (const QSize size : {QSize(1280, 1000), QSize(700, 1000)}) {
            w->resize(size.width(), size.height());
            openGames();
            const QString name =
                QStringLiteral("%1/game-%2x%3-").arg(folder).arg(size.width()).arg(size.height());
            QTest::qWait(200);
            QVERIFY(w->window()->grabWindow().save(name + QStringLiteral("start.png")));
            playRound();
            QTest::qWait(200);
            QVERIFY(w->window()->grabWindow().save(name + QStringLiteral("round.png")));
            pick(wrongOption());
            QTest::qWait(200);
            QVERIFY(w->window()->grabWindow().save(name + QStringLiteral("picked.png")));
            w->setSection(Section::Home);
            QTRY_VERIFY(!c->gameActive);
        }
    }
};

QTEST_MAIN(TestGame)
#include "tst_game.moc"
