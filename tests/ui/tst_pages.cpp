/*
 * Drives the home, statistics and settings pages in a real window and checks what is on screen
 * against the controller's state and the requests a fake server has seen. Before each test a fresh
 * server, harness and controller are made, with a clock and a file picker the test controls; the
 * window comes later, from openPage or by hand. A test then writes controller fields and calls
 * changed(), or clicks and types, and reads the items back by object name. Signing in replaces the
 * controller, so the window must be gone by then. Checks that depend on the event loop use the
 * QTRY macros, the rest read at once.
 */
#include "covercache.h"
#include "models/helpers.h"
#include "net/routes.h"
#include "shellwindow.h"
#include "support/await.h"
#include "support/controllerharness.h"
#include "support/fakeserver.h"

#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRawFont>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// Keeps the order of the tracks, so comparing two results also compares order. Where order does
// not matter, as after a sign-in, the caller sorts both lists first.
QStringList ids(const QList<Track>& tracks) {
    QStringList out;
    for (const Track& t : tracks)
        out << t.id();
    return out;
}

// One entry for the "daily" array of the statistics, the date written as year-month-day, such as
// 2024-03-05.
JsonObject day(const QString& date, double seconds) {
    return JsonObject{{QStringLiteral("date"), date}, {QStringLiteral("seconds"), seconds}};
}

// With the zone main() sets, 14 hours ahead of UTC, 2024-03-05T23:59:30Z becomes 13:59:30 on 6
// March. The local date is then already a day further than the UTC one the chart must use.
QDateTime at(const char* utc) {
    // The instant as local time: only its UTC date may decide the chart.
    return QDateTime::fromString(QString::fromLatin1(utc), Qt::ISODate).toLocalTime();
}

} // namespace

// The home, statistics and settings pages in the real window over a real
// controller: demo mode by default, server mode against the fake server.
class TestPages : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    // Owns the controller that c points to. It also carries the clock and the picker set in
    // init(), which stay in place when startSignedIn() starts a second controller.
    std::unique_ptr<ControllerHarness> m_harness;
    // Borrowed from m_harness and set anew at each start(). A reference to *c taken before
    // startSignedIn() must not be used after it.
    AppController* c = nullptr;
    // Holds a reference to *c, so it has to be destroyed before the controller is replaced or the
    // harness goes.
    std::unique_ptr<ShellWindow> w;
    // The time the controller is told, read afresh at each call of the clock hook. Assigning it is
    // how a test moves to another day.
    QDateTime m_now;
    // How often the fake picker was asked for files; reset in init(), so counts do not carry over
    // between tests or data rows.
    int m_picks = 0;

    // Needs an open window: w is null until a test has made one.
    QQuickItem* item(const char* name) const { return w->item(QString::fromLatin1(name)); }
    // The items of this name on the page that are on screen.
    QList<QQuickItem*> shown(const char* name) const {
        // Searches below the current page only, so items of the same name in the sidebar or a
        // dialog stay out. Tests index into the result and compare neighbours, so the order of the
        // search is kept.
        QList<QQuickItem*> out;
        for (QQuickItem* i : w->items(QString::fromLatin1(name), w->page()))
            if (onScreen(i))
                out << i;
        return out;
    }
    // The texts of the shown items in the same order as shown(), so texts("dayLabel") and
    // shown("dayBar") can be matched by index.
    QStringList texts(const char* name) const {
        QStringList out;
        for (QQuickItem* i : shown(name))
            out << textOf(i);
        return out;
    }

    // Opens the page in a new window over the current controller, which keeps its state. State
    // that has to be there when the page is made is therefore set before this call.
    void openPage(Section::Value section, const char* pageName, QSize size = {1280, 800}) {
        // The new window is built before the assignment destroys an old one. Code that wants just
        // one window alive at a time resets w first.
        w = std::make_unique<ShellWindow>(*c, size);
        QTRY_VERIFY(w->page());
        // A new window starts on the home page, so only the other sections have to be chosen.
        if (section != Section::Home)
            w->setSection(section);
        // The page may be swapped a little after setSection(), so the object name is polled; the
        // earlier check for a page alone would still accept the home page.
        QTRY_VERIFY(w->page() && w->page()->objectName() == QLatin1String(pageName));
        w->settle();
    }
    // Restarts the controller signed in to the fake server, as the next run
    // after a sign-in would start.
    void startSignedIn() {
        // The window refers to the controller that start() is about to replace, so it goes first.
        w.reset();
        // The server and the saved account get the same token. The controller can then talk to the
        // server at once, without a password sign-in.
        m_server->token = QStringLiteral("token-1");
        m_harness->saveAccount(m_server->baseUrl(), m_server->username, m_server->token);
        c = &m_harness->start();
        // init() stopped the ticker of the first controller only; this one has its own.
        c->ticker.stop();
        // Leaving demo mode is settled by the time start() returns, while being online takes an
        // answer from the server and is waited for.
        QVERIFY(!c->demo);
        QTRY_VERIFY(c->online);
    }
    // Tests write controller fields directly, and a plain assignment tells the page nothing. Call
    // this after such writes and before reading items.
    void changed() { c->notify(); }
    // Scrolls the page so the item is on screen, as a user would before clicking it.
    QQuickItem* reveal(QQuickItem* target) {
        // Works on the page as a scrolling item through its properties contentItem, contentHeight
        // and contentY. Null targets and a missing page pass straight through.
        auto* page = w->page();
        if (!target || !page)
            return target;
        auto* content = page->property("contentItem").value<QQuickItem*>();
        // Measured in the content's coordinates, so the result does not depend on how far the page
        // is scrolled now.
        const qreal y = target->mapToItem(content, QPointF(0, 0)).y();
        // The furthest the page can scroll. For content of 600 on a page of 800 the difference is
        // -200, and the maximum with 0 keeps the upper bound of the clamp from falling below its
        // lower one, which std::clamp does not allow.
        const qreal maxY = std::max(0.0, page->property("contentHeight").toReal() - page->height());
        // Leaves 80 px above the item where it can. With content of 1500 on a page of 800, an item
        // at 300 scrolls to 220, while one at 1000 would want 920 and stops at 700.
        page->setProperty("contentY", std::clamp(y - 80, 0.0, maxY));
        // The picture is thrown away: grabbing renders a frame now, so the new scroll position is
        // in effect before the click position is worked out.
        w->window()->grabWindow();
        return target;
    }
    // Use this rather than w->click() for items on a page, which may lie below the visible part.
    // Items of a dialog do not scroll with the page and are clicked directly.
    void press(QQuickItem* target) { w->click(reveal(target)); }
    // The file dialog shown in the window, if one is.
    QObject* fileDialog() const {
        // The dialog is matched by class name because its type is private to Qt. Hidden ones are
        // passed over, so a dialog that has closed is not taken for the one just opened.
        for (QObject* o : w->window()->findChildren<QObject*>())
            if (o->inherits("QQuickFileDialogImpl") && o->property("visible").toBool())
                return o;
        return nullptr;
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row, so no row sees what
    // an earlier one changed.
    void init() {
        m_server = std::make_unique<FakeServer>();
        QVERIFY(m_server->listen());
        // The first number is how many tracks the server holds. The demo library has its own 6, so
        // the two are easy to tell apart.
        m_server->generateLibrary(24, 2, 5);
        m_harness = std::make_unique<ControllerHarness>();
        m_now = QDateTime::currentDateTimeUtc();
        // Captures this and not the value, so a later assignment to m_now reaches the controller
        // without setting the hook again.
        m_harness->now = [this] { return m_now; };
        m_picks = 0;
        // Answers at once with no files, just like a dialog that was cancelled. Tests only learn
        // from the count that the picker was asked for.
        m_harness->pickAudioFiles = [this]() -> QCoro::Task<QStringList> {
            ++m_picks;
            co_return QStringList();
        };
        // Started after the clock and the picker are in place, so the controller never runs with
        // the real ones.
        c = &m_harness->start();
        // Time moves only when a test moves it.
        c->ticker.stop();
    }

    // Takes things down from user to used: the window refers to the controller, the controller
    // belongs to the harness, and the harness's controller may be talking to the server.
    void cleanup() {
        // Lets playback work still under way finish before its controller is destroyed. c is null
        // if init() gave up before start().
        if (c)
            QTRY_VERIFY(c->playChain.isFinished());
        w.reset();
        m_harness.reset();
        m_server.reset();
        c = nullptr;
    }

    // ---- home

    void homeLayoutFollowsTheContentWidth_data() {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("contentWidth");
        QTest::addColumn<int>("tiles");
        QTest::addColumn<bool>("featuresInOneRow");
        // Narrow windows lose 2 × 20 of padding; wide ones also the 218 of the sidebar.
        QTest::newRow("519") << 559 << 519 << 2 << false;
        // The rows come in pairs one pixel apart. From 520 the cards go from two to three and the
        // features share a row; from 850 there is a fourth card.
        QTest::newRow("520") << 560 << 520 << 3 << true;
        QTest::newRow("849") << 889 << 849 << 3 << true;
        QTest::newRow("850") << 890 << 850 << 4 << true;
        // From a window width of 900 the padding is 2 × 32, so 1282 - 218 - 64 = 1000.
        QTest::newRow("wide 1000") << 1282 << 1000 << 4 << true;
    }

    void homeLayoutFollowsTheContentWidth() {
        QFETCH(int, windowWidth);
        QFETCH(int, contentWidth);
        QFETCH(int, tiles);
        QFETCH(bool, featuresInOneRow);
        // The widest layout shows four cards, so with fewer suggestions the card count would say
        // nothing about the width.
        QVERIFY(c->suggestions.size() >= 4);
        QCOMPARE(c->trackCount(), 6);
        openPage(Section::Home, "homePage", {windowWidth, 900});
        QCOMPARE(w->page()->property("innerWidth").toReal(), qreal(contentWidth));

        const QList<QQuickItem*> cards = shown("trackCard");
        QCOMPARE(cards.size(), tiles);
        // The cards share what the 16 px gaps leave. At 519 with two cards that is (519 - 16) / 2
        // = 251.5; at 520 with three it is (520 - 32) / 3, about 162.67.
        const qreal tileWidth = (contentWidth - (tiles - 1) * 16.0) / tiles;
        for (QQuickItem* card : cards) {
            QCOMPARE(card->width(), tileWidth);
            QCOMPARE(card->y(), cards.first()->y());
        }
        // The widths can be thirds of a pixel, so their sum may pass the edge by a rounding error;
        // 0.001 allows for that and no more.
        QVERIFY(cards.last()->x() + cards.last()->width() <= contentWidth + 0.001);

        const QList<QQuickItem*> features = shown("featureTile");
        QCOMPARE(features.size(), 3);
        for (int i = 1; i < 3; ++i) {
            if (featuresInOneRow) {
                QCOMPARE(features[i]->y(), features[0]->y());
                // Two gaps of 10 between three tiles: at 520 each is 500 / 3, about 166.67 wide.
                QCOMPARE(features[i]->width(), (contentWidth - 20) / 3.0);
            } else {
                // Stacked tiles start at the left edge, take the full width and follow each other
                // downwards in the order they are found.
                QCOMPARE(features[i]->x(), 0.0);
                QVERIFY(features[i]->y() > features[i - 1]->y());
                QCOMPARE(features[i]->width(), qreal(contentWidth));
            }
        }
    }

    void homeCarriesTheStatusPillOnlyWhenNarrow_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("pill");
        // 900 is the window width at which the sidebar appears. Its own status pill takes over
        // there, so exactly one of the two pills is visible on either side of the limit.
        QTest::newRow("900") << 900 << false;
        QTest::newRow("899") << 899 << true;
    }

    void homeCarriesTheStatusPillOnlyWhenNarrow() {
        QFETCH(int, width);
        QFETCH(bool, pill);
        openPage(Section::Home, "homePage", {width, 800});
        // value(0) gives null instead of asserting when the page has no such item. The sidebar's
        // pill is looked up directly below, so it has to exist at both widths and only its
        // visibility may change.
        QCOMPARE(onScreen(w->items(QStringLiteral("homeStatusPill"), w->page()).value(0)), pill);
        QCOMPARE(item("statusPill")->isVisible(), !pill);
    }

    // Every text of the home page is drawn in its own font: a character the
    // font lacks would load a fallback font, with a glyph cache of its own,
    // for that one character. The server button keeps its text and draws
    // the arrow from the icon font.
    void homeTextsNeedNoFallbackFont() {
        openPage(Section::Home, "homePage");
        QQuickItem* server = item("serverButton");
        QVERIFY(onScreen(server));
        QCOMPARE(textOf(server), QStringLiteral("Мой сервер ↗"));
        // Starts from the root of the window, not from the page, so the texts of the sidebar and
        // the player are checked too.
        QList<QQuickItem*> items{w->window()->contentItem()};
        int texts = 0;
        // Walks the item tree with a list used as a stack. An invisible item is dropped together
        // with its children, which cannot be visible either.
        while (!items.isEmpty()) {
            QQuickItem* text = items.takeLast();
            if (!text->isVisible())
                continue;
            items += text->childItems();
            // Qt Quick's text type is private, so it is recognised by class name. Its children
            // have been added already and are still visited.
            if (!text->inherits("QQuickText"))
                continue;
            ++texts;
            // (Font metrics would count the fallback fonts in.)
            const QRawFont font = QRawFont::fromFont(text->property("font").value<QFont>());
            // Goes by whole code points, so a character outside the basic plane is looked up once
            // and not as two surrogates. Inside the loop c is that character and hides the
            // controller.
            for (const char32_t c : textOf(text).toUcs4())
                QVERIFY2(QChar::isSpace(c) || font.supportsCharacter(c),
                         qPrintable(QStringLiteral("no glyph for %1 in \"%2\"")
                                        .arg(QString::fromUcs4(&c, 1), textOf(text))));
        }
        // Without a minimum the test would also pass if the walk found no texts at all.
        QVERIFY(texts > 20);
        // The walk only reads, so the button found at the start is still there to be clicked.
        press(server);
        QTRY_COMPARE(w->page()->objectName(), QStringLiteral("settingsPage"));
    }

    void theHeroButtonWithAnEmptyLibraryStartsTheUpload() {
        // Demo mode: the upload explains that it needs a server.
        c->tracks.clear();
        // Both lists have to be empty: with tracks left, the hero button would play the first of
        // them instead.
        c->suggestions.clear();
        changed();
        openPage(Section::Home, "homePage");
        // The page was opened after the lists were cleared, so the empty card must be there from
        // the start.
        QVERIFY(onScreen(w->items(QStringLiteral("suggestionsEmpty"), w->page()).value(0)));
        press(item("waveButton"));
        QTRY_COMPARE(c->message, QStringLiteral("Сначала подключи сервер в настройках. "
                                                "Демо-файлы уже доступны офлайн."));
        QVERIFY(!c->current);

        // Server mode with an empty library: the file dialog opens, from
        // the hero button and from the empty card's button alike.
        m_server->tracks.clear();
        // The server is emptied before the sign-in, as the new controller takes its library and
        // suggestions from there.
        m_server->recommendations.clear();
        startSignedIn();
        QTRY_VERIFY(c->tracks.isEmpty());
        openPage(Section::Home, "homePage");
        press(item("waveButton"));
        // Each press asks the picker once: the count is 1 after the hero button and 2 after the
        // empty card's button.
        QTRY_COMPARE(m_picks, 1);
        QQuickItem* empty = w->items(QStringLiteral("suggestionsEmpty"), w->page()).value(0);
        QVERIFY(onScreen(empty));
        QQuickItem* addMusic = nullptr;
        // The button is found by its caption. The label inside it can carry the same text, so the
        // class is checked as well.
        for (QQuickItem* child : empty->findChildren<QQuickItem*>())
            if (child->property("text").toString() == QStringLiteral("Добавить музыку") &&
                child->inherits("QQuickAbstractButton"))
                addMusic = child;
        press(addMusic);
        QTRY_COMPARE(m_picks, 2);
        QVERIFY(!c->current);
    }

    // The player's own picker: a file dialog over the window that opens in
    // the music folder and lists audio only; what is chosen comes back as
    // paths, a cancelled dialog as nothing.
    void theSystemPickerIsAFileDialogOverTheWindow() {
        // Calls the platform's picker directly and not through the controller, which has the fake
        // one from init().
        openPage(Section::Home, "homePage");
        QTemporaryDir music;
        // Qt looks up the music folder in user-dirs.dirs below XDG_CONFIG_HOME. Pointing that
        // variable at a folder of our own makes the expected start folder known and leaves the
        // user's settings alone.
        QTemporaryDir config;
        {
            // The file lives in a scope of its own, so it is closed and its contents are on disk
            // before the picker reads them.
            QFile dirs(QDir(config.path()).filePath(QStringLiteral("user-dirs.dirs")));
            QVERIFY(dirs.open(QIODevice::WriteOnly));
            dirs.write("XDG_MUSIC_DIR=\"" + music.path().toUtf8() + "\"\n");
        }
        // Tells a variable that was not set from one set to nothing, as the two have to be
        // restored differently.
        const std::optional<QByteArray> configHome =
            qEnvironmentVariableIsSet("XDG_CONFIG_HOME")
                ? std::optional<QByteArray>(qgetenv("XDG_CONFIG_HOME"))
                : std::nullopt;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        // Runs on each way out, including the early return of a failed check, so later tests get
        // the old environment back.
        const auto restore = qScopeGuard([&] {
            if (configHome)
                qputenv("XDG_CONFIG_HOME", *configHome);
            else
                qunsetenv("XDG_CONFIG_HOME");
        });
        // Two audio files and one that is not, created empty: the dialog goes by names and the
        // contents are never read.
        for (const char* name : {"a.flac", "b.wav", "notes.txt"}) {
            QFile f(QDir(music.path()).filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const Platform platform = Platform::system();
        // The second round also shows that the picker can be used again after a first dialog has
        // been answered.
        for (const bool accept : {true, false}) {
            std::optional<QStringList> picked;
            // picked stays without a value until the dialog is answered. The captures live in the
            // lambda object and not in the coroutine, so pick must stay in scope until then.
            auto pick = [&]() -> QCoro::Task<> { picked = co_await platform.pickAudioFiles(); };
            pick();
            // Qt Quick's dialog, as this platform has none of its own.
            QObject* dialog = nullptr;
            // Each poll looks for the dialog again and keeps it in dialog, since it appears some
            // time after the call. "opened" turns true only once it is fully open, so it is not
            // answered halfway.
            QTRY_VERIFY((dialog = fileDialog()) && dialog->property("opened").toBool());
            QCOMPARE(dialog->property("title").toString(), QStringLiteral("Добавить музыку"));
            QCOMPARE(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(music.path()));
            const QStringList filters = dialog->property("nameFilters").toStringList();
            // value(0) gives an empty string if there are no filters, which fails the check
            // instead of reading past the end.
            QVERIFY(filters.value(0).contains(QStringLiteral("*.flac")));
            QVERIFY(!filters.value(0).contains(QStringLiteral("*.txt")));
            if (accept) {
                // The file is chosen through the property and the answer given by invoking the
                // slot by name, so the test does not depend on how the dialog is laid out.
                dialog->setProperty("selectedFile",
                                    QUrl::fromLocalFile(QDir(music.path()).filePath("a.flac")));
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                QMetaObject::invokeMethod(dialog, "reject");
            }
            // A cancelled dialog gives an empty list, so the emptiness of the list cannot tell
            // whether the call is done; having a value can.
            QTRY_VERIFY(picked.has_value());
            QCOMPARE(*picked,
                     accept ? QStringList{QDir(music.path()).filePath("a.flac")} : QStringList());
        }
    }

    void theHeroButtonPlaysTheWave() {
        // Tracks but no suggestions: the first library track, nothing queued after it.
        c->suggestions.clear();
        // The suggestions were removed behind the page's back, so it has to be told before the
        // missing cards mean anything.
        changed();
        openPage(Section::Home, "homePage");
        QVERIFY(shown("trackCard").isEmpty());
        press(item("waveButton"));
        QTRY_VERIFY(c->current);
        QCOMPARE(c->current->id(), c->tracks.first().id());
        // The current track can be set before the rest of the play request is done. The queue is
        // read only after the chain has finished.
        QTRY_VERIFY(c->playChain.isFinished());
        QVERIFY(c->queue.isEmpty());

        // With suggestions: the first of them, all of them as the queue.
        c->_localSuggestions();
        // The suggestions are back in the controller, and the cards follow with the notification.
        // They are waited for below as the page may make them a little later.
        changed();
        QTRY_VERIFY(!shown("trackCard").isEmpty());
        // Taken before the click, so the queue is compared with what the page offered at that
        // moment.
        QList<Track> wave;
        for (const Suggestion& s : c->suggestions)
            wave << s.track();
        // The second card is pressed further down, and a queue of one would not show that all
        // suggestions are in it.
        QVERIFY(wave.size() >= 2);
        press(item("waveButton"));
        QTRY_COMPARE(c->current->id(), wave.first().id());
        QTRY_VERIFY(c->playChain.isFinished());
        QCOMPARE(ids(c->queue), ids(wave));

        // A tile plays its own track with every suggestion queued.
        press(shown("trackCard").at(1));
        // The queue still starts with the track before this one: playing from the middle does not
        // cut off what comes earlier.
        QTRY_COMPARE(c->current->id(), wave.at(1).id());
        QTRY_VERIFY(c->playChain.isFinished());
        QCOMPARE(ids(c->queue), ids(wave));
    }

    void aChipSearchesAndOpensTheLibrary() {
        openPage(Section::Home, "homePage");
        // A chip in the middle is used, so a click that took the first artist whichever chip was
        // pressed would be noticed.
        const QList<QQuickItem*> chips = shown("artistChip");
        QCOMPARE(chips.size(), 5);
        // Read before the click, as the click replaces the page and the chip goes with it.
        const QString name = textOf(chips.at(2));
        press(chips.at(2));
        // The section changes first; the query, the search field and the page title then have to
        // agree with the chip.
        QTRY_COMPARE(w->section(), Section::Library);
        QCOMPARE(c->query, name);
        QCOMPARE(textOf(item("searchField")), name);
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Поиск"));
    }

    void theDiscoveryPercentage_data() {
        QTest::addColumn<double>("discovery");
        QTest::addColumn<QString>("text");
        // 0.125 × 100 is exactly 12.5 in binary, a true half. Rounding it to the nearest even
        // number would show 12 and not 13.
        QTest::newRow("0.125 rounds half away from zero") << 0.125 << "13% нового";
        QTest::newRow("0.45") << 0.45 << "45% нового";
        QTest::newRow("0") << 0.0 << "0% нового";
        QTest::newRow("1") << 1.0 << "100% нового";
    }

    void theDiscoveryPercentage() {
        QFETCH(double, discovery);
        QFETCH(QString, text);
        openPage(Section::Home, "homePage");
        // No changed() here: previewDiscovery() has to tell the page itself, or the text and the
        // slider would still show the old value.
        c->previewDiscovery(discovery);
        QCOMPARE(textOf(item("discoveryPercent")), text);
        QCOMPARE(item("discoverySlider")->property("value").toDouble(), discovery);
    }

    void draggingTheSliderAsksTheServerOnceOnRelease() {
        startSignedIn();
        openPage(Section::Home, "homePage", {1280, 1400});
        // Copied as ids, since the list in the controller is the very thing that might change
        // during the drag.
        const QStringList before = [this] {
            QStringList out;
            for (const Suggestion& s : c->suggestions)
                out << s.track().id();
            return out;
        }();
        // Forgets the requests of the sign-in and of opening the page, so whatever is counted
        // below comes from the drag.
        m_server->clearRequests();

        QQuickItem* slider = reveal(item("discoverySlider"));
        const QString startText = textOf(item("discoveryPercent"));
        const qreal y = slider->height() / 2;
        // The slider is scrolled into view first, because the mouse events are sent to window
        // positions and are lost outside the window.
        const QPoint from = slider->mapToScene({slider->width() * 0.45, y}).toPoint();
        QTest::mousePress(w->window(), Qt::LeftButton, {}, from);
        // Eight steps of 5% take the pointer from 45% to 85% of the width, so the slider reports
        // many values on the way and each could have caused a request.
        for (int step = 1; step <= 8; ++step) {
            const QPoint to =
                slider->mapToScene({slider->width() * (0.45 + 0.05 * step), y}).toPoint();
            QTest::mouseMove(w->window(), to);
        }
        // A loose bound: the handle takes some of the width, so 85% of the item need not be a
        // value of exactly 0.85. The text is compared with the value actually reached.
        QTRY_VERIFY(c->discovery > 0.6);
        QCOMPARE(textOf(item("discoveryPercent")),
                 QString::number(qRound(c->discovery * 100)) + QStringLiteral("% нового"));
        QVERIFY(textOf(item("discoveryPercent")) != startText);
        // The button is still down. The text has moved with the slider, but the server has not
        // been asked and the suggestions are the same in the same order.
        QVERIFY(m_server->requestsFor("R1").isEmpty());
        QStringList during;
        for (const Suggestion& s : c->suggestions)
            during << s.track().id();
        QCOMPARE(during, before);

        // The same point as the last step, so letting go adds no movement of its own.
        const QPoint end = slider->mapToScene({slider->width() * 0.85, y}).toPoint();
        QTest::mouseRelease(w->window(), Qt::LeftButton, {}, end);
        QTRY_COMPARE(m_server->requestsFor("R1").size(), 1);
        QTest::qWait(200); // room for a second request, which must not come
        QCOMPARE(m_server->requestsFor("R1").size(), 1);
    }

    // ---- statistics

    void anEmptyStatisticsObject() {
        // With no keys at all, each figure has to fall back to zero.
        c->stats = JsonObject();
        c->tracks[1] = c->tracks[1].copy(false, true);
        c->tracks[3] = c->tracks[3].copy(false, true);
        changed();
        // The number of liked tracks comes from the library and not from the statistics, so it is
        // the one figure that is not zero here.
        const qsizetype liked = std::count_if(c->tracks.cbegin(), c->tracks.cend(),
                                              [](const Track& t) { return t.liked(); });
        openPage(Section::Statistics, "statsPage");
        QCOMPARE(texts("statValue"), (QStringList{"0.0", "0", "0", QString::number(liked)}));
        QCOMPARE(shown("dayBar").size(), 7);
        // 8 px is the base each bar has. The longest day is 0 s here as well, and the bars must
        // not come out of a division by it.
        for (QQuickItem* bar : shown("dayBar"))
            QCOMPARE(bar->height(), 8.0);
        QCOMPARE(texts("dayMinutes"), QStringList(7, QStringLiteral("0 м")));
        QVERIFY(onScreen(w->items(QStringLiteral("artistsEmpty"), w->page()).value(0)));
        QVERIFY(shown("artistRow").isEmpty());
    }

    void theFigures_data() {
        QTest::addColumn<double>("listened");
        QTest::addColumn<QString>("hours");
        QTest::newRow("5400 s") << 5400.0 << "1.5";
        // 540 s is 0.15 h, which as a double lies just below the half, so printing it with one
        // decimal would give 0.1. Rounding has to treat it as the exact half it stands for.
        QTest::newRow("an exact half goes up") << 540.0 << "0.2";
        // 539 s is about 0.1497 h, so the upward rounding must not reach this far.
        QTest::newRow("just under a half") << 539.0 << "0.1";
    }

    void theFigures() {
        QFETCH(double, listened);
        QFETCH(QString, hours);
        c->stats = JsonObject{{QStringLiteral("listened_seconds"), listened},
                              {QStringLiteral("plays"), 42},
                              {QStringLiteral("unique_tracks"), 17}};
        changed();
        openPage(Section::Statistics, "statsPage");
        const QStringList values = texts("statValue");
        // The fourth figure, the liked tracks, does not come from these statistics and is left
        // out.
        QCOMPARE(values.mid(0, 3), (QStringList{hours, "42", "17"}));
    }

    void theWeekFollowsUtcDays_data() {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("minutes");
        QTest::addColumn<int>("tallest");
        // 90 s on 5 March, 29 s on 4 March, 600 s on 6 March; a date twice
        // counts only with its first entry; a day out of the week is ignored.
        QTest::newRow("just before UTC midnight")
            << "2024-03-05T23:59:30Z"
            << QStringList{"28.2", "29.2", "1.3", "2.3", "3.3", "4.3", "5.3"}
            << QStringList{"0 м", "0 м", "0 м", "0 м", "0 м", "0 м", "2 м"} << 6;
        // One minute later the week moves on by a day: 28.2 drops out, 6.3 comes in with its 600 s
        // and becomes the tallest. In the local zone both instants fall on 6 March, so a chart by
        // local days would show the same week twice.
        QTest::newRow("just after UTC midnight")
            << "2024-03-06T00:00:30Z"
            << QStringList{"29.2", "1.3", "2.3", "3.3", "4.3", "5.3", "6.3"}
            << QStringList{"0 м", "0 м", "0 м", "0 м", "0 м", "2 м", "10 м"} << 6;
    }

    void theWeekFollowsUtcDays() {
        QFETCH(QString, now);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, minutes);
        QFETCH(int, tallest);
        // Set before the page opens, as the week shown ends on the controller's today.
        m_now = at(now.toLatin1().constData());
        c->stats = JsonObject{
            {QStringLiteral("daily"),
             JsonArray{day("2024-03-04", 29), day("2024-03-05", 90), day("2024-03-06", 600),
                       day("2024-03-05", 5000), day("2024-02-20", 9000)}}};
        changed();
        openPage(Section::Statistics, "statsPage");
        // The labels are day and month without leading zeros. 2024 is a leap year, so the week
        // runs over 29 February.
        QCOMPARE(texts("dayLabel"), labels);
        // Minutes are rounded: 90 s is 1.5 and shows as 2, 29 s is 0.48 and shows as 0. Had the
        // second entry for 5 March counted, its 5000 s would show as 83 or more.
        QCOMPARE(texts("dayMinutes"), minutes);
        const QList<QQuickItem*> bars = shown("dayBar");
        QCOMPARE(bars.size(), 7);
        // The tallest day gets the full 115 px on top of the 8 px base, whatever its length.
        QCOMPARE(bars.at(tallest)->height(), 123.0);
        // Today is the accent bar; the other days the muted one.
        QCOMPARE(bars.at(6)->property("color").value<QColor>(), QColor("#C1A8FF"));
        for (int i = 0; i < 6; ++i)
            QCOMPARE(bars.at(i)->property("color").value<QColor>(), QColor("#494057"));
        // 29 s next to a tallest day of 600 s, or 90 s next to 90 s.
        const double max = now.startsWith(u"2024-03-06") ? 600 : 90;
        const int yesterday = 5;
        const double seconds = now.startsWith(u"2024-03-06") ? 90 : 29;
        // Heights follow the seconds and not the rounded minutes. Before midnight this is 29 / 90
        // × 115 + 8, about 45.06, though the label says 0; after it, 90 / 600 × 115 + 8 = 25.25.
        QCOMPARE(bars.at(yesterday)->height(), seconds / max * 115 + 8);
    }

    void theArtistsListEveryServerArtist() {
        JsonArray top;
        // The seconds grow from 90 to 630, so the artist listened to least comes first. A page
        // that sorted the list itself would turn it round.
        for (int i = 0; i < 10; ++i)
            top.emplace_back(
                JsonObject{{QStringLiteral("artist"), QStringLiteral("Artist %1").arg(i)},
                           {QStringLiteral("seconds"), 90.0 + 60 * i}});
        c->stats = JsonObject{{QStringLiteral("top_artists"), std::move(top)}};
        changed();
        // Tall enough for all ten rows, since shown() counts only what is on screen.
        openPage(Section::Statistics, "statsPage", {1280, 1600});
        QCOMPARE(shown("artistRow").size(), 10);
        const QStringList names = texts("artistName");
        QCOMPARE(names.first(), QStringLiteral("Artist 0"));
        QCOMPARE(names.last(), QStringLiteral("Artist 9"));
        // 90 s and 630 s are the exact halves 1.5 and 10.5 minutes. Both go up; rounding to even
        // would turn the second into 10.
        QCOMPARE(texts("artistMinutes").first(), QStringLiteral("2 мин"));
        QCOMPARE(texts("artistMinutes").last(), QStringLiteral("11 мин"));
        QVERIFY(!onScreen(w->items(QStringLiteral("artistsEmpty"), w->page()).value(0)));
    }

    // ---- settings

    void demoAndSignedInSettings() {
        openPage(Section::Settings, "settingsPage");
        // The controller is in demo mode here, so the sign-in form is shown with nothing of an
        // account in it.
        QCOMPARE(textOf(item("connectionStatus")),
                 QStringLiteral("Сейчас работает демо-библиотека. Подключи сервер, чтобы слушать "
                                "свою музыку на всех устройствах."));
        QCOMPARE(textOf(item("addressField")), QStringLiteral("https://music.example.com"));
        QCOMPARE(item("addressField")->property("placeholderText").toString(),
                 QStringLiteral("https://music.example.com"));
        QCOMPARE(textOf(item("loginField")), QString());
        // The buttons and cards for an account exist in demo mode too and are merely hidden, which
        // is why they can be looked up and asked.
        QVERIFY(!onScreen(item("signOutButton")));
        QVERIFY(!onScreen(item("adminCard")));
        QCOMPARE(textOf(item("signInButton")), QStringLiteral("Войти"));

        // Set before signing in, as the controller learns from the server whether the account is
        // an administrator's.
        m_server->isAdmin = true;
        startSignedIn();
        QTRY_VERIFY(c->isAdmin);
        openPage(Section::Settings, "settingsPage");
        QCOMPARE(textOf(item("connectionStatus")), QStringLiteral("anna • ") + m_server->baseUrl());
        QCOMPARE(textOf(item("addressField")), m_server->baseUrl());
        QCOMPARE(textOf(item("loginField")), QStringLiteral("anna"));
        QVERIFY(onScreen(item("signOutButton")));
        QVERIFY(item("signOutButton")->isEnabled());
        QVERIFY(onScreen(item("adminCard")));

        // A download running: sign-out is shown but cannot be pressed.
        c->downloads.insert(c->tracks.first().id(), 0.3);
        // One entry in downloads is enough to block signing out, and the page has to follow in
        // both directions without being opened again.
        changed();
        QVERIFY(onScreen(item("signOutButton")));
        QVERIFY(!item("signOutButton")->isEnabled());
        c->downloads.clear();
        changed();
        QVERIFY(item("signOutButton")->isEnabled());
    }

    void theAdminCardNeedsAnAdministratorOutsideDemo_data() {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<bool>("card");
        QTest::newRow("administrator") << true << false << true;
        QTest::newRow("administrator in demo mode") << true << true << false;
        QTest::newRow("listener") << false << false << false;
    }

    // Sets the two flags directly, without a server, so the combination of administrator and demo
    // mode can be tried at all.
    void theAdminCardNeedsAnAdministratorOutsideDemo() {
        QFETCH(bool, admin);
        QFETCH(bool, demo);
        QFETCH(bool, card);
        openPage(Section::Settings, "settingsPage");
        c->isAdmin = admin;
        c->demo = demo;
        changed();
        QCOMPARE(onScreen(item("adminCard")), card);
        // Signing out depends on demo mode alone; being an administrator makes no difference to
        // it.
        QCOMPARE(onScreen(item("signOutButton")), !demo);
    }

    void registerModeAndBusy() {
        openPage(Section::Settings, "settingsPage");
        QVERIFY(!onScreen(item("passwordHint")));
        press(item("modeButton"));
        // The same button serves both modes, so its caption shows which one is active; the
        // password rule appears in register mode only.
        QTRY_COMPARE(textOf(item("signInButton")), QStringLiteral("Создать аккаунт"));
        QCOMPARE(textOf(item("modeButton")), QStringLiteral("У меня уже есть аккаунт"));
        QVERIFY(onScreen(item("passwordHint")));
        QCOMPARE(textOf(item("passwordHint")),
                 QStringLiteral("Минимум 12 символов. Логин: латиница, цифры, _ и -."));

        // Set while in register mode, so the busy caption has to win over "Создать аккаунт" and
        // not just over the sign-in one.
        c->busy = true;
        changed();
        QCOMPARE(textOf(item("signInButton")), QStringLiteral("Подключение…"));
        QVERIFY(!item("signInButton")->isEnabled());
        QVERIFY(!item("modeButton")->isEnabled());
        // The mode button is disabled while busy, so this has to be undone before it can be
        // pressed again.
        c->busy = false;
        changed();

        press(item("modeButton"));
        QTRY_COMPARE(textOf(item("signInButton")), QStringLiteral("Войти"));
        QCOMPARE(textOf(item("modeButton")), QStringLiteral("Зарегистрироваться"));
        QVERIFY(!onScreen(item("passwordHint")));
    }

    void theServerStorageBar_data() {
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<double>("fill");
        QTest::addColumn<QString>("text");
        // A 64-bit value, so the products below, up to 3 × 1024 × 2^20, do not overflow an int.
        const qint64 mb = qint64(1) << 20;
        QTest::newRow("half") << 256 * mb << 512 * mb << 0.5 << "На сервере: 256.0 МБ / 512.0 МБ";
        // The ratio would be 3, and the bar stops at 1 while the text still gives the true sizes.
        // 1024 MB is also the point where the unit changes, to 1.0 ГБ.
        QTest::newRow("over the limit is full")
            << 3 * 1024 * mb << 1024 * mb << 1.0 << "На сервере: 3.0 ГБ / 1.0 ГБ";
        // Here used / limit would divide by zero. Something stored with no room allowed counts as
        // full.
        QTest::newRow("a limit of 0 with music is full")
            << 5 * mb << qint64(0) << 1.0 << "На сервере: 5.0 МБ / 0.0 МБ";
        // Zero over zero must give an empty bar and not an undefined position.
        QTest::newRow("a limit of 0 and nothing stored is empty")
            << qint64(0) << qint64(0) << 0.0 << "На сервере: 0.0 МБ / 0.0 МБ";
    }

    void theServerStorageBar() {
        QFETCH(qint64, used);
        QFETCH(qint64, limit);
        QFETCH(double, fill);
        QFETCH(QString, text);
        openPage(Section::Settings, "settingsPage");
        // Never refreshed: neither the line nor the bar.
        QVERIFY(!onScreen(item("serverStorage")));
        QVERIFY(!onScreen(item("serverStorageBar")));
        // Stands for the answer of a refresh. Zero sizes are an answer as well: what hides the bar
        // is having no answer, not having nothing stored.
        c->storage = JsonObject{{QStringLiteral("used_bytes"), used},
                                {QStringLiteral("limit_bytes"), limit}};
        changed();
        QVERIFY(onScreen(item("serverStorageBar")));
        QCOMPARE(textOf(item("serverStorage")), text);
        QCOMPARE(item("serverStorageBar")->property("position").toDouble(), fill);
    }

    // Changes the server refused for good are counted on the storage card
    // until they are forgotten, there and in the store.
    void refusedChangesAreShownUntilForgotten() {
        startSignedIn();
        // The changes are put into the store directly and nothing is sent yet, so the fault below
        // is in place before the first request.
        for (int i = 0; i < 2; ++i) {
            const routes::QueuedAction hide = routes::hideTrack(c->tracks[i].id(), true);
            await(c->store->enqueue(hide.id, hide.method, hide.route, hide.payload));
        }
        m_server->fail("T5", {404, R"({"error":"not found"})"});
        // One expectation for each of the two changes, as each call covers a single message. Qt
        // Test also fails the test if an expected message does not come, so this checks that both
        // were refused.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused PUT .* with 404"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused PUT .* with 404"));
        // Sends the queue. A 404 is final, so both changes move from the queue to the refused
        // ones.
        await(c->sync());
        openPage(Section::Settings, "settingsPage", {1280, 1700});
        QTRY_VERIFY(onScreen(item("refusedChanges")));
        QCOMPARE(textOf(item("refusedChanges")),
                 QStringLiteral("Сервер не принял изменений: 2. Они больше не отправляются."));
        // The pictures are optional: without the variable the test goes straight on, and with it
        // the line is saved while it is still shown.
        const QString shots = qEnvironmentVariable("TAVUNE_SCREENSHOTS");
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            reveal(item("refusedChanges"));
            QVERIFY(w->window()->grabWindow().save(shots + "/sync-settings-refused.png"));
        }
        press(item("forgetRefusedButton"));
        // Forgetting goes through the store, so the line may take a moment to disappear.
        QTRY_VERIFY(!onScreen(item("refusedChanges")));
        QVERIFY(!onScreen(item("forgetRefusedButton")));
        QCOMPARE(c->refusedActions, 0);
        // The list in the store is checked as well as the counter, or the changes would be back at
        // the next start. QCOMPARE wants equal types, hence the size_t.
        QCOMPARE(await(c->store->read(LocalStore::refusedKey))->toArray().size(), std::size_t(0));
    }

    // The storage card says what the media controls' covers take, and
    // follows the cache as it writes more.
    void theStorageCardShowsTheCoverCache() {
        QTemporaryDir folder;
        // Declared after its folder and before the guard, so at the end the cache is unbound
        // first, then destroyed, and its folder is removed last.
        CoverCache covers(folder.path());
        covers.file(1);
        covers.file(2);
        CoverCache::bind(&covers);
        // The window lives on until cleanup(), longer than this cache, so the page must not be
        // left with a pointer to it.
        const auto unbind = qScopeGuard([] { CoverCache::bind(nullptr); });
        openPage(Section::Settings, "settingsPage");
        const QString two = fileSize(covers.bytes());
        QVERIFY(covers.bytes() > 0);
        QCOMPARE(textOf(item("coverCacheSize")), QStringLiteral("Кэш обложек: ") + two);
        for (int seed = 3; seed <= 12; ++seed)
            covers.file(seed);
        // Makes sure ten more covers change the text at all; if the size still read the same, the
        // next check would pass on a line that never moved.
        QVERIFY(fileSize(covers.bytes()) != two);
        // Nothing is notified by hand here: the line has to follow the cache on its own.
        QCOMPARE(textOf(item("coverCacheSize")),
                 QStringLiteral("Кэш обложек: ") + fileSize(covers.bytes()));
    }

    void fingerprintsAndHiddenTracks() {
        openPage(Section::Settings, "settingsPage");
        QVERIFY(textOf(item("fingerprintText")).startsWith(u"Подборки учитывают избранное"));
        QCOMPARE(textOf(item("resetHiddenButton")), QStringLiteral("Вернуть скрытые треки (0)"));
        // The button stays enabled even with nothing hidden.
        QVERIFY(item("resetHiddenButton")->isEnabled());

        JsonObject three;
        // Only the number of entries reaches the text, so the vectors can be short and alike.
        for (int i = 0; i < 3; ++i)
            three.insert(c->tracks.at(i).id(), JsonArray{0.1, 0.2});
        c->embeddings = three;
        // Two hidden tracks next to three fingerprints, so the two counts cannot be mixed up
        // unnoticed.
        c->hidden = {c->tracks.at(0).id(), c->tracks.at(1).id()};
        changed();
        QCOMPARE(textOf(item("fingerprintText")),
                 QStringLiteral("Аудио-отпечатков в библиотеке: 3. Они помогают находить похожее "
                                "звучание, в том числе офлайн."));
        QCOMPARE(textOf(item("resetHiddenButton")), QStringLiteral("Вернуть скрытые треки (2)"));
        press(item("resetHiddenButton"));
        QTRY_VERIFY(c->hidden.isEmpty());
        QTRY_COMPARE(textOf(item("resetHiddenButton")),
                     QStringLiteral("Вернуть скрытые треки (0)"));
    }

    void theSoundButtonOpensTheSoundSheet() {
        openPage(Section::Settings, "settingsPage");
        // Looks the sheet up anew each time, because it does not exist until the button is
        // pressed.
        const auto sheet = [this] {
            return w->window()->findChild<QObject*>(QStringLiteral("soundSheet"));
        };
        QVERIFY(!sheet());
        press(item("soundSettingsButton"));
        QTRY_VERIFY(sheet() && sheet()->property("opened").toBool());
    }

    void signingInThroughTheSettingsPage() {
        openPage(Section::Settings, "settingsPage", {1280, 1000});
        // Replaces the contents of a field through the keyboard: focus, select all, delete, type.
        // The address field starts out filled, so typing alone would add to it.
        auto fill = [this](const char* field, const QString& text) {
            press(item(field));
            // Keys go to whichever item has the focus, so it must have arrived before the first
            // one is sent.
            QTRY_VERIFY(item(field)->hasActiveFocus());
            QTest::keyClick(w->window(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(w->window(), Qt::Key_Delete);
            w->type(text);
            QTRY_COMPARE(textOf(item(field)), text);
        };
        fill("addressField", m_server->baseUrl());
        fill("loginField", m_server->username);

        // A refused sign-in keeps what was typed.
        fill("passwordField", QStringLiteral("wrong password"));
        press(item("signInButton"));
        // The message is waited for first. Right after the click busy may still be false, and
        // waiting for that alone could pass before the attempt has begun.
        QTRY_VERIFY(!c->message.isEmpty());
        QTRY_VERIFY(!c->busy);
        QVERIFY(c->demo);
        QCOMPARE(textOf(item("passwordField")), QStringLiteral("wrong password"));
        // Clears the message about the refusal, so it cannot be taken for the outcome of the
        // second attempt.
        c->notice(QString());

        fill("passwordField", m_server->password);
        press(item("signInButton"));
        QTRY_VERIFY(!c->demo);
        QTRY_VERIFY(!c->busy);
        QCOMPARE(c->server, m_server->baseUrl());
        QVERIFY(c->online);
        // A successful sign-in empties the password field, while the refused one above left it as
        // typed.
        QTRY_COMPARE(textOf(item("passwordField")), QString());
        QTRY_COMPARE(textOf(item("noticeText")),
                     QStringLiteral("Подключено. Твоя музыка уже здесь."));
        QCOMPARE(textOf(item("connectionStatus")), QStringLiteral("anna • ") + m_server->baseUrl());

        QStringList server = ids(m_server->tracks);
        QStringList mine = ids(c->tracks);
        // The controller may order the library differently from the server, so only the sets of
        // tracks are compared.
        server.sort();
        mine.sort();
        QCOMPARE(mine, server);
        w->setSection(Section::Library);
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Моя музыка"));
        // The library page must list the server's tracks and none of the demo ones.
        QTRY_COMPARE(w->page()->property("count").toInt(), int(m_server->tracks.size()));
        QCOMPARE(w->pageSubtitle(), QString::number(m_server->tracks.size()) +
                                        QStringLiteral(" треков • твоя личная библиотека"));
    }

    // ---- the layout after a change of width

    void featureTitlesBreakOnlyBetweenWords_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("560") << 560;
        QTest::newRow("600") << 600;
        QTest::newRow("640") << 640;
        QTest::newRow("1280") << 1280;
    }

    // A title breaks between words only, as many times as its words need; a
    // word wider than the tile leaves the title on one line, cut short.
    void featureTitlesBreakOnlyBetweenWords() {
        // Works out the expected number of lines from the font's own metrics, so it holds for
        // whatever font and width the page ends up with.
        QFETCH(int, width);
        openPage(Section::Home, "homePage", {width, 900});
        const QList<QQuickItem*> titles = shown("featureTitle");
        QCOMPARE(titles.size(), 3);
        for (QQuickItem* title : titles) {
            const QString text = textOf(title);
            const QFontMetricsF metrics(title->property("font").value<QFont>());
            const qreal room = title->width();
            const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
            // The parameter w is a word and hides the window inside this lambda.
            const bool wordsFit = std::all_of(words.cbegin(), words.cend(), [&](const QString& w) {
                return metrics.horizontalAdvance(w) <= room;
            });
            // Fills lines greedily: a word joins the line if it still fits with a space before it,
            // otherwise it starts the next. With 100 px of room and words of 60, 50 and 30 and a
            // space of 5, 115 is too wide and 85 fits, so there are two lines.
            int lines = 1;
            QString line = words.first();
            for (const QString& word : words.sliced(1)) {
                if (metrics.horizontalAdvance(line + u' ' + word) <= room) {
                    line += u' ' + word;
                } else {
                    ++lines;
                    line = word;
                }
            }
            const QString where = QStringLiteral("%1 in %2 px").arg(text).arg(room);
            // The page's own titles lose no word at these widths: narrow
            // tiles give the words the room the icon took beside them.
            QVERIFY2(wordsFit, qPrintable(where));
            QCOMPARE(title->property("lineCount").toInt(), wordsFit ? lines : 1);
            QVERIFY2(title->property("truncated").toBool() == !wordsFit, qPrintable(where));
            // Half a pixel is allowed for the rounding between the text layout and the metrics.
            QVERIFY2(title->property("contentWidth").toReal() <= room + 0.5, qPrintable(where));
        }
    }

    void pagesKeepTheLayoutsPaddingAfterAResize_data() {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("library narrow to wide")
            << int(Section::Library) << "libraryPage" << 560 << 1280;
        QTest::newRow("library wide to narrow")
            << int(Section::Library) << "libraryPage" << 1280 << 560;
        // Favourites are shown by the same page type as the library, hence the same object name.
        QTest::newRow("favourites narrow to wide")
            << int(Section::Favourites) << "libraryPage" << 700 << 1920;
        // The artist page belongs to no section; -1 tells the test to open it through the
        // controller.
        QTest::newRow("artist narrow to wide") << -1 << "artistPage" << 560 << 1280;
        QTest::newRow("artist wide to narrow") << -1 << "artistPage" << 1280 << 700;
        QTest::newRow("settings narrow to wide")
            << int(Section::Settings) << "settingsPage" << 560 << 1280;
    }

    // The heading starts where the layout's padding ends, in line with the
    // search field when wide, whatever width the page was made at.
    void pagesKeepTheLayoutsPaddingAfterAResize() {
        QFETCH(int, section);
        QFETCH(QString, page);
        QFETCH(int, from);
        QFETCH(int, to);
        // Built by hand and not through openPage(), which can only reach pages by their section.
        w = std::make_unique<ShellWindow>(*c, QSize(from, 900));
        QTRY_VERIFY(w->page());
        if (section >= 0)
            w->setSection(Section::Value(section));
        else
            c->openArtist(c->tracks.first().artist());
        QTRY_VERIFY(w->page() && w->page()->objectName() == page);
        // Lets the page lay itself out at the first width. Without this it might see only the
        // final one, and the resize would test nothing.
        w->settle();
        w->resize(to, 900);
        w->settle();
        // The padding follows the new width alone: 560 and 700 give 20, 1280 and 1920 give 32.
        const qreal padding = to >= 900 ? 32 : 20;
        QQuickItem* content = item("content");
        const QList<QQuickItem*> headings = shown("sectionTitleText");
        QVERIFY(!headings.isEmpty());
        QQuickItem* heading = headings.first();
        // Measured from the content area, so the sidebar of a wide window does not count.
        QCOMPARE(heading->mapToItem(content, QPointF(0, 0)).x(), padding);
        // Compared in window coordinates, since the heading and the search field sit in different
        // parts of the tree.
        if (to >= 900)
            QCOMPARE(heading->mapToScene(QPointF(0, 0)).x(),
                     item("searchField")->mapToScene(QPointF(0, 0)).x());
    }

    // The dialog has the window's own dark, rounded look and its title.
    void theFriendsAccountDialogCreatesTheAccount() {
        // The button for a new account is meant for administrators, so the flag has to be set
        // before the sign-in.
        m_server->isAdmin = true;
        startSignedIn();
        openPage(Section::Settings, "settingsPage");
        press(item("createAccountButton"));
        QTRY_VERIFY(w->item(QStringLiteral("accountDialog"), true));
        QCOMPARE(textOf(w->item(QStringLiteral("dialogTitle"), true)),
                 QStringLiteral("Аккаунт для друга"));
        w->click(w->item(QStringLiteral("friendLoginField"), true));
        // Typed with spaces on both sides; the server is later asked for "pal", so the login must
        // be trimmed on the way.
        w->type(QStringLiteral(" pal "));
        w->click(w->item(QStringLiteral("friendPasswordField"), true));
        w->type(QStringLiteral("twelve-chars-or-more"));
        w->click(w->item(QStringLiteral("accountDialogCreate"), true));
        // The dialog closes once the account is sent off, and the server's list of users shows
        // that the request arrived with the password unchanged.
        QTRY_VERIFY(!w->item(QStringLiteral("accountDialog"), true));
        QTRY_COMPARE(m_server->users.value(QStringLiteral("pal")),
                     QStringLiteral("twelve-chars-or-more"));
    }

    // ---- screenshots for a person to look at (only when asked for)

    void screenshots() {
        const QString folder = qEnvironmentVariable("TAVUNE_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("set TAVUNE_SCREENSHOTS to a folder to write screenshots of the pages");
        QDir().mkpath(folder);
        // Replaces the library before the sign-in, so the controller fetches the larger one.
        m_server->generateLibrary(60, 3, 11);
        m_server->isAdmin = true;
        startSignedIn();
        QTRY_VERIFY(!c->stats.empty());
        // Some covers of the media controls, so the storage card has a size to show.
        QTemporaryDir coverFolder;
        // The same order as in the storage card test: folder, cache, guard, so that they go in
        // reverse.
        CoverCache covers(coverFolder.path());
        for (int seed = 0; seed < 24; ++seed)
            covers.file(seed);
        CoverCache::bind(&covers);
        const auto unbind = qScopeGuard([] { CoverCache::bind(nullptr); });
        // The heights are far beyond a usual screen, so a whole page fits into one picture without
        // scrolling.
        const QList<std::pair<QSize, QString>> layouts = {{{1280, 1700}, QStringLiteral("wide")},
                                                          {{700, 2300}, QStringLiteral("narrow")}};
        // The name is used twice: in the file name, and with "Page" added as the object name to
        // wait for, such as "stats" and "statsPage".
        const QList<std::pair<Section::Value, QString>> pages = {
            {Section::Home, QStringLiteral("home")},
            {Section::Statistics, QStringLiteral("stats")},
            {Section::Settings, QStringLiteral("settings")}};
        for (const auto& [size, layout] : layouts)
            for (const auto& [section, name] : pages) {
                // The window of the previous round goes before the next one is built, so two are
                // never open together.
                w.reset();
                w = std::make_unique<ShellWindow>(*c, size);
                QTRY_VERIFY(w->page());
                w->setSection(section);
                QTRY_VERIFY(w->page() && w->page()->objectName() == name + QStringLiteral("Page"));
                w->settle();
                // Gives animations and late images time to finish, which settle() alone is not
                // relied on for here.
                QTest::qWait(200);
                QVERIFY(w->window()->grabWindow().save(
                    QStringLiteral("%1/%2-%3.png").arg(folder, name, layout)));
            }
        // The friend's account dialog over the settings.
        w.reset();
        w = std::make_unique<ShellWindow>(*c, QSize(1280, 800));
        QTRY_VERIFY(w->page());
        w->setSection(Section::Settings);
        QTRY_VERIFY(w->page() && w->page()->objectName() == QStringLiteral("settingsPage"));
        w->settle();
        press(item("createAccountButton"));
        // Longer than for the pages, so the dialog has finished opening.
        QTest::qWait(400);
        QVERIFY(
            w->window()->grabWindow().save(folder + QStringLiteral("/account-dialog-1280.png")));
        // The demo home, the empty statistics and the demo settings.
        w.reset();
        // Waited for to the end, so the pictures that follow show the demo state and not one in
        // between.
        await(c->logout());
        // Takes away the demo's own figures, so the statistics page is pictured empty.
        c->stats = JsonObject();
        changed();
        for (const auto& [section, name] : pages) {
            w = std::make_unique<ShellWindow>(*c, QSize(1280, 1700));
            QTRY_VERIFY(w->page());
            w->setSection(section);
            QTRY_VERIFY(w->page() && w->page()->objectName() == name + QStringLiteral("Page"));
            w->settle();
            QTest::qWait(200);
            QVERIFY(
                w->window()->grabWindow().save(QStringLiteral("%1/%2-demo.png").arg(folder, name)));
            w.reset();
        }
        // The feature tiles where their titles wrap.
        for (const int width : {560, 600, 640}) {
            // No section is set, as the feature tiles are on the home page a new window starts
            // with.
            w = std::make_unique<ShellWindow>(*c, QSize(width, 900));
            QTRY_VERIFY(w->page());
            w->settle();
            QTest::qWait(200);
            QVERIFY(w->window()->grabWindow().save(
                QStringLiteral("%1/home-tiles-%2.png").arg(folder).arg(width)));
            w.reset();
        }
        // The library made at one width and shown at another.
        for (const auto& [from, to] : {std::pair(560, 1280), std::pair(1280, 560)}) {
            w = std::make_unique<ShellWindow>(*c, QSize(from, 900));
            QTRY_VERIFY(w->page());
            w->setSection(Section::Library);
            QTRY_VERIFY(w->page() && w->page()->objectName() == QStringLiteral("libraryPage"));
            // The page is laid out at the first width before the resize; that history is what the
            // picture is meant to show.
            w->settle();
            w->resize(to, 900);
            w->settle();
            QTest::qWait(200);
            QVERIFY(w->window()->grabWindow().save(
                QStringLiteral("%1/library-resized-%2-to-%3.png").arg(folder).arg(from).arg(to)));
            w.reset();
        }
    }

    // The status pill, the account and library lines of the settings page
    // and the version, in the states a signed-in listener meets: offline,
    // the session ended on the server, and a library as long as one answer.
    void stateScreenshots() {
        const QString folder = qEnvironmentVariable("TAVUNE_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("set TAVUNE_SCREENSHOTS to a folder to write screenshots of the pages");
        QDir().mkpath(folder);
        // Makes one picture in a fresh window. A null target leaves the page at the top, otherwise
        // the named item is scrolled into view. The size goes into the name, as in
        // 7-pill-offline-1280x800.png.
        const auto shoot = [&](Section::Value section, QSize size, const char* target,
                               const QString& name) {
            w.reset();
            w = std::make_unique<ShellWindow>(*c, size);
            QTRY_VERIFY(w->page());
            if (section != Section::Home)
                w->setSection(section);
            w->settle();
            if (target)
                reveal(item(target));
            QTest::qWait(200);
            QVERIFY(w->window()->grabWindow().save(QStringLiteral("%1/%2-%3x%4.png")
                                                       .arg(folder, name)
                                                       .arg(size.width())
                                                       .arg(size.height())));
        };
        const QSize wide(1280, 800), narrow(560, 900);
        // One controller goes through all the states in turn, so the order matters: each refresh
        // replaces the state pictured before it.
        startSignedIn();
        m_server->fail("A3", FakeServer::Fault(503));
        await(c->refresh());
        shoot(Section::Home, wide, nullptr, QStringLiteral("7-pill-offline"));
        shoot(Section::Home, narrow, nullptr, QStringLiteral("7-pill-offline"));
        // Takes the first fault away before setting the next, so the two states do not mix.
        m_server->clearFaults();
        m_server->fail("T1", FakeServer::Fault(401, R"({"error":"unauthorized"})"));
        // Only starts the refresh and gives nothing to await, so its end is seen from the flag.
        c->startRefresh();
        QTRY_VERIFY(!c->refreshing);
        shoot(Section::Home, wide, nullptr, QStringLiteral("7-pill-expired"));
        shoot(Section::Settings, wide, nullptr, QStringLiteral("7-settings-expired"));
        shoot(Section::Settings, narrow, nullptr, QStringLiteral("7-settings-expired"));
        m_server->clearFaults();
        // The faults are cleared by now, so the refresh gets through and brings in the full
        // library of 5000.
        m_server->generateLibrary(5000, 2, 3);
        await(c->refresh());
        shoot(Section::Settings, wide, "storageCard", QStringLiteral("11-settings-5000"));
        shoot(Section::Settings, {1920, 1080}, "footer", QStringLiteral("12-sidebar-footer"));
        shoot(Section::Settings, {700, 900}, "footer", QStringLiteral("12-footer"));
    }

    // ---- the state of the account, the library's length, the version

    // The pill and the settings page tell apart a server out of reach and
    // one that has ended the session, and only contact wears the green.
    void thePillAndTheSettingsTellAnEndedSession_data() {
        QTest::addColumn<QByteArray>("route");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("ended");
        // An empty route means that no fault is set, and the status is then not used.
        QTest::newRow("in contact") << QByteArray() << 0 << QStringLiteral("На связи")
                                    << QStringLiteral("cloudDone") << false;
        QTest::newRow("out of reach") << QByteArray("A3") << 503 << QStringLiteral("Офлайн")
                                      << QStringLiteral("cloudOff") << false;
        QTest::newRow("session ended")
            << QByteArray("T1") << 401 << QStringLiteral("Сессия истекла") << QStringLiteral("lock")
            << true;
    }
    void thePillAndTheSettingsTellAnEndedSession() {
        QFETCH(QByteArray, route);
        QFETCH(int, status);
        QFETCH(QString, label);
        QFETCH(QString, symbol);
        QFETCH(bool, ended);
        startSignedIn();
        if (!route.isEmpty()) {
            m_server->fail(route, FakeServer::Fault(status, R"({"error":"no"})"));
            // The fault is set only after a good sign-in, so this refresh is what changes the
            // state, before the page is opened.
            await(c->refresh());
        }
        openPage(Section::Settings, "settingsPage");
        QQuickItem* pill = item("statusPill");
        QVERIFY(onScreen(pill));
        QCOMPARE(textOf(w->item(QStringLiteral("statusPillLabel"), true)), label);
        QCOMPARE(pill->property("symbol").toString(), symbol);
        const QQuickItem* icon = w->item(QStringLiteral("statusPillIcon"), true);
        QVERIFY(icon);
        const QColor green(QStringLiteral("#CFF493"));
        // Compares two yes-or-no answers, so it checks both that contact is green and that neither
        // of the other states is.
        QCOMPARE(icon->property("color").value<QColor>() == green, label == "На связи");

        // Both must exist in all three states, so that being off screen below means hidden and not
        // missing.
        QVERIFY(item("sessionExpiredNote") && item("signInAgainButton"));
        QCOMPARE(onScreen(item("sessionExpiredNote")), ended);
        QCOMPARE(onScreen(item("signInAgainButton")), ended);
        // The rest concerns signing in again, which is only offered when the session has ended.
        if (!ended)
            return;
        // Signing in again needs only the password: the button takes the
        // person to it, the address and login being filled in already.
        press(item("signInAgainButton"));
        QTRY_VERIFY(item("passwordField")->hasActiveFocus());
        QCOMPARE(textOf(item("loginField")), m_server->username);
    }

    // A library answer as long as one can be gets its line in the settings.
    void aFullLibraryIsNamedInTheSettings_data() {
        QTest::addColumn<int>("serverTracks");
        QTest::addColumn<bool>("full");
        // One track short of the limit says nothing; exactly at the limit there may be more on the
        // server, so the line appears already then.
        QTest::newRow("4999") << 4999 << false;
        QTest::newRow("5000") << 5000 << true;
    }
    void aFullLibraryIsNamedInTheSettings() {
        QFETCH(int, serverTracks);
        QFETCH(bool, full);
        // Replaces the library of init() before the sign-in, so the first answer has this length.
        m_server->generateLibrary(serverTracks, 2, 3);
        startSignedIn();
        openPage(Section::Settings, "settingsPage");
        QQuickItem* line = item("libraryLimit");
        // The line exists in either case, so a wrong name cannot pass for a hidden line in the row
        // with 4999.
        QVERIFY(line);
        QCOMPARE(onScreen(line), full);
        if (full)
            QCOMPARE(textOf(line), QStringLiteral("Показаны первые 5000 треков библиотеки: на "
                                                  "сервере их может быть больше."));
    }

    // The sidebar and the settings footer name the version the build was
    // made with.
    void theVersionIsTheBuilds() {
        // The macro comes from the build and has to be a string literal, as QStringLiteral works
        // on nothing else.
        const QString version = QStringLiteral(TAVUNE_PROJECT_VERSION);
        openPage(Section::Settings, "settingsPage", {1280, 1700});
        QCOMPARE(textOf(w->item(QStringLiteral("versionLabel"), true)),
                 QStringLiteral("TAVUИE  /  ") + version);
        // Collects the texts among the footer's direct children, passing over items without a
        // text; the version has to be in the first of them.
        QStringList footer;
        for (QQuickItem* line : item("footer")->childItems())
            if (line->property("text").isValid())
                footer << textOf(line);
        QCOMPARE(footer.value(0), QStringLiteral("Tavune ") + version +
                                      QStringLiteral("  ·  Сделано для твоей музыки"));
    }
};

// Written out instead of using Qt Test's own macro, so the time zone can be set before the
// application exists and before any date is converted.
int main(int argc, char** argv) {
    // Far east of UTC, so a local day never passes for a UTC one.
    qputenv("TZ", "Pacific/Kiritimati");
    QGuiApplication app(argc, argv);
    TestPages test;
    // Returns the number of failed tests, so the process ends with 0 only if none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pages.moc"
