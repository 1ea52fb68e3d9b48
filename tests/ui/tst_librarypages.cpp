/*
 * Clicks and types in the real window and checks the result on three sides: the QML items, the
 * controller's fields and the requests a local fake server received. init() starts the server,
 * saves an account for it, lets the harness sign the controller in and then builds the window;
 * cleanup() waits for running work and takes these down in reverse. Tests often write the
 * controller's fields directly and call notify() to pass the change to the window. Items are
 * looked up again by object name for most steps, because pages, rows and popups come and go.
 */
#include "shellwindow.h"
#include "support/await.h"
#include "support/controllerharness.h"
#include "support/fakeserver.h"
#include "support/localhttpserver.h"
#include "urlopener.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlComponent>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// The fixed size and format reappear in the information dialog's expected text. localPath,
// sampleRate, bitDepth and the demo and liked flags keep their defaults; tests set them through
// withFields().
Track made(const QString& id, const QString& artist, double seconds = 200) {
    Track::Fields f;
    f.id = id;
    f.title = QStringLiteral("Title of ") + id;
    f.artist = artist;
    f.album = QStringLiteral("Album");
    f.genre = QStringLiteral("Jazz");
    f.format = QStringLiteral("FLAC");
    f.durationSeconds = seconds;
    f.byteSize = 31457280; // 30.0 МБ
    return Track(std::move(f));
}

// A changed track is a new Track built from a copy of the fields, so the one passed in stays as it
// was. Callers put the result back into the list themselves.
Track withFields(const Track& t, const std::function<void(Track::Fields&)>& change) {
    Track::Fields f = t.fields();
    change(f);
    return Track(std::move(f));
}

// Two outside hits: one on SoundCloud, the other on `secondSource`.
JsonArray twoHits(const QString& secondSource) {
    return {Json(JsonObject{{"id", "1"},
                            {"source", "soundcloud"},
                            {"title", "Found one"},
                            {"artist", "Somebody"},
                            {"url", "https://soundcloud.example/a"},
                            {"duration", 95.0}}),
            Json(JsonObject{{"id", "2"},
                            {"source", secondSource},
                            {"title", "Found two"},
                            {"artist", "Nobody"},
                            {"url", "https://" + secondSource + ".example/b"},
                            {"duration", 30.0}})};
}

// Encodes in memory: the buffer writes straight into `bytes`, which is declared first and so
// outlives it.
QByteArray onePixelPng() {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Catches the addresses the program hands to the desktop, per scheme.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices finds this slot through the name "open" given as a string. A rename or
    // another parameter type would still compile, but the handler would no longer be called.
    void open(const QUrl& url) { opened << url; }
};

// The library, artist and search pages in the real window, over a
// controller signed in to the fake server.
class TestLibraryPages : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    // Declared after the server, so it is destroyed earlier even without cleanup(); the controller
    // inside talks to that server.
    std::unique_ptr<ControllerHarness> m_harness;
    // Borrowed from the harness and valid until cleanup() resets it.
    AppController* c = nullptr;
    std::unique_ptr<ShellWindow> w;

    QQuickItem* item(const char* name) const { return w->item(QString::fromLatin1(name), true); }

    // The list keeps rows for reuse, so the tree also holds rows set aside that still carry old
    // track ids. Those are left out here. Rows just past the edges of the view can still be
    // included.
    QList<QQuickItem*> rows() const {
        QList<QQuickItem*> out;
        for (QQuickItem* row : w->items(QStringLiteral("trackRow"), w->page()))
            if (row->isVisible() && !row->property("pooled").toBool())
                out << row;
        return out;
    }
    // Answers null when the track has no live row, for instance because a search filters it out or
    // it lies far outside the view.
    QQuickItem* rowOf(const QString& id) const {
        for (QQuickItem* row : rows())
            if (row->property("trackId").toString() == id)
                return row;
        return nullptr;
    }
    // Checks the whole parent chain because opacity is not passed down as a value: an item with
    // opacity 1 inside a parent with opacity 0 cannot be seen, yet reports 1 itself.
    static bool shown(const QQuickItem* i) {
        for (; i; i = i->parentItem())
            if (!i->isVisible() || i->opacity() == 0)
                return false;
        return true;
    }
    QQuickItem* childOf(QQuickItem* parent, const char* name) const {
        const QList<QQuickItem*> found = w->items(QString::fromLatin1(name), parent);
        return found.isEmpty() ? nullptr : found.first();
    }
    // The library shows exactly these tracks and mixes.
    void show(const QList<Track>& tracks, const QList<Mix>& mixes = {}) {
        // Both lists are replaced before the one notify(), so the window does not see new tracks
        // beside old mixes.
        c->tracks = tracks;
        c->mixes = mixes;
        c->notify();
        w->setSection(Section::Library);
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Моя музыка"));
        w->settle();
    }
    // Opens the actions menu of a row and answers its items as key → text.
    QList<std::pair<QString, QString>> openMenu(const QString& trackId) {
        // Forgets the previous menu, so that it cannot satisfy the wait below in place of the new
        // one.
        m_menu = nullptr;
        // A guarded pointer, because the click and the wait run the event loop, and the list may
        // destroy the row meanwhile. The wait then keeps answering false until it times out.
        QPointer<QQuickItem> row = rowOf(trackId);
        if (!row)
            return {};
        w->click(childOf(row, "trackMenuButton"));
        // Clicks land where the items rest once the menu has opened.
        const bool opened = QTest::qWaitFor([&] {
            if (!row)
                return false;
            // The menu must belong to the wanted track, since a reused row may have held another
            // one, and must report "opened", which a popup does after its opening transition.
            for (QObject* m : row->findChildren<QObject*>(QStringLiteral("trackMenu")))
                if (m->property("trackId").toString() == trackId && m->property("opened").toBool())
                    m_menu = m->property("contentItem").value<QQuickItem*>();
            return m_menu != nullptr;
        });
        // Stays empty if the row was not found or the menu did not open in time, so callers notice
        // through the comparison of the entries.
        QList<std::pair<QString, QString>> entries;
        if (opened)
            for (QQuickItem* i : w->items(QStringLiteral("trackMenuItem"), m_menu))
                entries.append({i->property("key").toString(), i->property("text").toString()});
        return entries;
    }
    // Works on the menu of the latest openMenu() call. An entry that adds to a mix has the mix's
    // id as its key, for example "m-1". Null if the menu is gone or has no such entry.
    QQuickItem* menuItem(const QString& key) const {
        if (m_menu)
            for (QQuickItem* i : w->items(QStringLiteral("trackMenuItem"), m_menu))
                if (i->property("key").toString() == key)
                    return i;
        return nullptr;
    }
    // Set by openMenu() and read by menuItem(); turns null by itself when the menu's content is
    // destroyed.
    QPointer<QQuickItem> m_menu;

private Q_SLOTS:
    void init() {
        // A layout that feeds back into itself (a dialog's width into its
        // title's and back) is a fault even where it settles.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Binding loop detected")));
        // The server must be listening and filled, and the account saved, before start(), because
        // the controller signs in with the saved account as it starts.
        m_server = std::make_unique<FakeServer>();
        QVERIFY(m_server->listen());
        m_server->generateLibrary(8, 1, 3);
        m_server->token = QStringLiteral("secret-token");
        m_server->isAdmin = true;
        m_harness = std::make_unique<ControllerHarness>();
        m_harness->saveAccount(m_server->baseUrl(), m_server->username, m_server->token);
        c = &m_harness->start();
        c->ticker.stop();
        // Plain QVERIFY, without waiting: by the time start() returns, the sign-in has to be
        // complete.
        QVERIFY(c->online);
        QVERIFY(c->isAdmin);
        w = std::make_unique<ShellWindow>(*c);
        QTRY_VERIFY(w->page());
        // Showing the window refreshes the library; tests change it after that.
        QTRY_VERIFY(!c->refreshing);
    }

    void cleanup() {
        // Playback work still in the chain may use the controller, so it is allowed to finish
        // before anything is taken down.
        QTRY_VERIFY(c->playChain.isFinished());
        w.reset();
        // A refresh or sync still on its way would resume in a disposed controller.
        QTRY_VERIFY(!c->refreshing && !c->syncing);
        // The server outlives the harness, so the controller has its server for as long as it
        // exists itself.
        m_harness.reset();
        m_server.reset();
    }

    // ---- the actions menu

    void menuItemsFollowTheTrackAndTheListener_data() {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<bool>("downloaded");
        QTest::addColumn<bool>("inMix");
        QTest::addColumn<QStringList>("keys");
        // The ids of the two mixes the test creates. They end the expected list in each case,
        // after the fixed entries.
        const QStringList mixes{QStringLiteral("m-1"), QStringLiteral("m-2")};
        const QStringList queue{QStringLiteral("play-next"), QStringLiteral("enqueue")};
        QTest::newRow("listener, not downloaded")
            << false << true << false << false << false
            << queue + QStringList{"artist", "download", "info", "hide"} + mixes;
        // A local copy turns "download" into "remove", and an administrator who is online gets
        // "edit" between "info" and "hide".
        QTest::newRow("administrator online, downloaded")
            << true << true << false << true << false
            << queue + QStringList{"artist", "remove", "info", "edit", "hide"} + mixes;
        // Editing needs the server, so "edit" goes when the administrator is offline. "download"
        // is offered all the same.
        QTest::newRow("administrator offline")
            << true << false << false << false << false
            << queue + QStringList{"artist", "download", "info", "hide"} + mixes;
        // A demo track has neither "download" nor "remove", although it has a local path, and
        // cannot be edited even by an administrator who is online.
        QTest::newRow("demo track, administrator online")
            << true << true << true << true << false
            << queue + QStringList{"artist", "info", "hide"} + mixes;
        // "remove-mix" appears when the menu is opened on a mix's page. The open mix stays among
        // the targets for adding, even though the track is already in it.
        QTest::newRow("inside a mix")
            << false << true << false << false << true
            << queue + QStringList{"artist", "download", "info", "hide", "remove-mix"} + mixes;
    }

    void menuItemsFollowTheTrackAndTheListener() {
        QFETCH(bool, admin);
        QFETCH(bool, online);
        QFETCH(bool, demo);
        QFETCH(bool, downloaded);
        QFETCH(bool, inMix);
        QFETCH(QStringList, keys);
        const Track t = withFields(made(QStringLiteral("x"), QStringLiteral("Ann")), [&](auto& f) {
            f.demo = demo;
            if (downloaded)
                f.localPath = QStringLiteral("/somewhere/x.flac");
        });
        const QList<Mix> mixes{
            Mix(QStringLiteral("m-1"), QStringLiteral("Утро"), {QStringLiteral("x")}),
            Mix(QStringLiteral("m-2"), QStringLiteral("Вечер"), {})};
        show({t}, mixes);
        // Replaces what the sign-in set. This comes after show(), so a second notify() is needed
        // to bring the menu's conditions up to date.
        c->isAdmin = admin;
        c->online = online;
        c->notify();
        if (inMix) {
            // openMix is called by name on the shell object, and its argument travels as a
            // QVariant, the type an untyped QML function parameter has.
            QMetaObject::invokeMethod(w->shell(), "openMix",
                                      Q_ARG(QVariant, QStringLiteral("m-1")));
            QTRY_COMPARE(w->pageTitle(), QStringLiteral("Утро"));
            w->settle();
        }

        const auto entries = openMenu(QStringLiteral("x"));
        QStringList got;
        for (const auto& [key, text] : entries)
            got << key;
        // Compares the order of the entries as well as which ones there are.
        QCOMPARE(got, keys);
        // A key missing from this table gives an empty string, so an entry that is new to the menu
        // fails the comparison instead of slipping through.
        const QMap<QString, QString> texts{{"play-next", "Играть следующим"},
                                           {"enqueue", "Добавить в очередь"},
                                           {"artist", "Страница исполнителя"},
                                           {"download", "Скачать для офлайна"},
                                           {"remove", "Удалить скачанную копию"},
                                           {"info", "Качество и информация"},
                                           {"edit", "Название, исполнитель и жанр"},
                                           {"hide", "Не рекомендовать"},
                                           {"remove-mix", "Убрать из плейлиста"},
                                           {"m-1", "В плейлист: Утро"},
                                           {"m-2", "В плейлист: Вечер"}};
        for (const auto& [key, text] : entries)
            QCOMPARE(text, texts.value(key));
    }

    void menuItemsReachTheController() {
        const Track a = made(QStringLiteral("a"), QStringLiteral("Ann"));
        const Track b = made(QStringLiteral("b"), QStringLiteral("Bob"));
        show({a, b}, {Mix(QStringLiteral("m-1"), QStringLiteral("Утро"), {})});

        openMenu(QStringLiteral("b"));
        w->click(menuItem(QStringLiteral("m-1")));
        // The mix started empty, so the exact list shows that the entry acted on the row whose
        // menu was open and not on its neighbour.
        QTRY_COMPARE(c->mixes.first().trackIds(), QStringList{QStringLiteral("b")});

        openMenu(QStringLiteral("a"));
        w->click(menuItem(QStringLiteral("hide")));
        QTRY_VERIFY(c->hidden.contains(QStringLiteral("a")));
    }

    // The row's other actions reach the controller too: the entries no other
    // test here presses, and the like button.
    void rowActionsReachTheController_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("the artist's page") << QStringLiteral("artist");
        QTest::newRow("removing the downloaded copy") << QStringLiteral("remove");
        QTest::newRow("taking it out of the mix") << QStringLiteral("remove-mix");
        QTest::newRow("the like button") << QStringLiteral("like");
        QTest::newRow("playing it next") << QStringLiteral("play-next");
        QTest::newRow("adding it to the queue") << QStringLiteral("enqueue");
    }

    void rowActionsReachTheController() {
        QFETCH(QString, action);
        const QString id = QStringLiteral("x");
        // The local path makes the menu offer "remove", and the track's place in the mix gives
        // "remove-mix" something to take out. One setup therefore serves all the cases.
        const Track t = withFields(made(id, QStringLiteral("Ann")), [](auto& f) {
            f.localPath = QStringLiteral("/somewhere/x.flac");
        });
        show({t}, {Mix(QStringLiteral("m-1"), QStringLiteral("Утро"), {id})});
        // This entry exists only on a mix's page, so that page has to be opened before the menu.
        if (action == u"remove-mix") {
            QMetaObject::invokeMethod(w->shell(), "openMix",
                                      Q_ARG(QVariant, QStringLiteral("m-1")));
            QTRY_COMPARE(w->pageTitle(), QStringLiteral("Утро"));
            w->settle();
        }
        // The like button sits in the row itself and needs no menu.
        if (action == u"like") {
            w->click(childOf(rowOf(id), "likeButton"));
        } else {
            openMenu(id);
            w->click(menuItem(action));
        }
        // Each action is judged by the controller field it changes. The two queue actions share a
        // check: the queue starts empty, so either leaves one track in it, and the order is not
        // told apart.
        if (action == u"artist")
            QTRY_COMPARE(c->artistName(), QStringLiteral("Ann"));
        else if (action == u"remove")
            QTRY_VERIFY(!c->tracks.first().localPath());
        else if (action == u"remove-mix")
            QTRY_VERIFY(c->mixes.first().trackIds().isEmpty());
        else if (action == u"play-next" || action == u"enqueue")
            QTRY_COMPARE(c->queue.size(), 1);
        else
            QTRY_VERIFY(c->tracks.first().liked());
    }

    // ---- the information dialog

    void informationDialogText_data() {
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<qint64>("depth");
        QTest::addColumn<QString>("line");
        // The rate is shown in thousands with one decimal: 44100 / 1000 gives 44.1, and 96000 /
        // 1000 gives 96.0 with its zero kept.
        QTest::newRow("44,100 Hz, 16 bit") << qint64(44100) << qint64(16) << "44.1 кГц · 16 бит";
        QTest::newRow("96,000 Hz, 24 bit") << qint64(96000) << qint64(24) << "96.0 кГц · 24 бит";
        // -1 is this table's sign for "leave the field unset". The line for rate and depth is then
        // a single space, so the text around it keeps its place.
        QTest::newRow("neither") << qint64(-1) << qint64(-1) << " ";
    }

    void informationDialogText() {
        QFETCH(qint64, rate);
        QFETCH(qint64, depth);
        QFETCH(QString, line);
        const Track t = withFields(made(QStringLiteral("x"), QStringLiteral("Ann")), [&](auto& f) {
            if (rate > 0)
                f.sampleRate = rate;
            if (depth > 0)
                f.bitDepth = depth;
        });
        show({t});
        openMenu(QStringLiteral("x"));
        w->click(menuItem(QStringLiteral("info")));
        QQuickItem* text = nullptr;
        // The macro evaluates the expression again until the assigned pointer is not null. The
        // inner parentheses mark the assignment as intended.
        QTRY_VERIFY((text = item("informationText")));
        // made() gives 31457280 bytes, which is 30 × 1024 × 1024, hence 30.0 МБ.
        QCOMPARE(text->property("text").toString(),
                 QStringLiteral("Ann\n\nИсточник: FLAC\n") + line +
                     QStringLiteral("\n30.0 МБ\n\nBluetooth может передавать звук со сжатием. "
                                    "Формат файла не гарантирует сквозной lossless."));
        QCOMPARE(item("dialogTitle")->property("text").toString(), t.title());
        w->click(item("informationClose"));
        // Closing takes a moment, so the test waits until the item can no longer be found.
        QTRY_VERIFY(!item("informationText"));
    }

    // ---- the edit and new-playlist dialogs

    void editDialogStaysOpenOnABlankTitleAndSavesTrimmedValues() {
        // Uses a track of the fake server's library and not one from made(), because saving sends
        // a request about it to that server.
        const QString id = c->tracks.first().id();
        w->setSection(Section::Library);
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Моя музыка"));
        w->settle();
        openMenu(id);
        w->click(menuItem(QStringLiteral("edit")));
        QQuickItem* title = nullptr;
        QTRY_VERIFY((title = item("editTitle")));
        QCOMPARE(title->property("text").toString(), c->tracks.first().title());
        QCOMPARE(item("editGenre")->property("maximumLength").toInt(), 200);
        QCOMPARE(item("editAlbum")->property("maximumLength").toInt(), 600);

        // Three spaces trim to nothing, so this counts as an empty title although the field holds
        // characters.
        title->setProperty("text", QStringLiteral("   "));
        w->click(item("editSave"));
        QTest::qWait(100); // nothing happens: the dialog simply stays
        QVERIFY(item("editTrackDialog") && item("editTrackDialog")->isVisible());
        // The fake server files the edit request under "T3". No entry means that the blank title
        // was stopped before anything was sent.
        QVERIFY(m_server->requestsFor("T3").isEmpty());

        // Spaces on both sides of the values must be gone in the request body, not merely in what
        // the window shows afterwards.
        title->setProperty("text", QStringLiteral("  New name "));
        item("editArtist")->setProperty("text", QStringLiteral(" Ann "));
        w->click(item("editSave"));
        QTRY_COMPARE(m_server->requestsFor("T3").size(), 1);
        const QJsonObject body =
            QJsonDocument::fromJson(m_server->requestsFor("T3").first().body).object();
        QCOMPARE(body.value(QStringLiteral("title")).toString(), QStringLiteral("New name"));
        QCOMPARE(body.value(QStringLiteral("artist")).toString(), QStringLiteral("Ann"));
        // The controller's own list has to take the new title over too, and this may happen after
        // the server has recorded the request.
        QTRY_COMPARE(c->tracks.first().title(), QStringLiteral("New name"));
        QTRY_VERIFY(!item("editTrackDialog"));
    }

    void newPlaylistDialogCreatesOnEnter_data() {
        // Kept as bytes because item() takes a C string; the fetched value stays alive for both
        // clicks.
        QTest::addColumn<QByteArray>("opener");
        QTest::newRow("page button") << QByteArray("newMixPageButton");
        QTest::newRow("sidebar plus") << QByteArray("newMixButton");
    }

    void newPlaylistDialogCreatesOnEnter() {
        QFETCH(QByteArray, opener);
        w->setSection(Section::Library);
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Моя музыка"));
        // The generated library may bring mixes of its own, so the test compares with this count
        // and not with zero.
        const qsizetype before = c->mixes.size();
        w->click(item(opener.constData()));
        QQuickItem* field = nullptr;
        QTRY_VERIFY((field = item("newMixName")));
        // Keys go to whichever item has the focus, so typing before the field has it would lose
        // the text.
        QTRY_VERIFY(field->hasActiveFocus());
        QCOMPARE(field->property("maximumLength").toInt(), 80);
        w->type(QStringLiteral("Road trip"));
        QTest::keyClick(w->window(), Qt::Key_Return);
        QTRY_COMPARE(c->mixes.size(), before + 1);
        QCOMPARE(c->mixes.last().name(), QStringLiteral("Road trip"));
        QTRY_VERIFY(!item("newMixDialog"));

        // "Отмена" creates nothing.
        w->click(item(opener.constData()));
        QTRY_VERIFY(item("newMixName"));
        w->type(QStringLiteral("Nope"));
        w->click(item("newMixCancel"));
        QTRY_VERIFY(!item("newMixDialog"));
        // Still one more than at the start: the first playlist was created, the cancelled one was
        // not.
        QCOMPARE(c->mixes.size(), before + 1);
    }

    // ---- search on outside platforms

    void externalResultsShowEachState() {
        // Set before typing, because the search on outside platforms starts without a click when
        // the library has no match, and "zz" has none.
        m_server->externalItems = twoHits(QStringLiteral("bandcamp"));
        w->focusSearch();
        w->type(QStringLiteral("zz"));
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Поиск"));
        QTRY_VERIFY(item("emptyCard"));
        QTRY_COMPARE(item("emptyCard")->property("title").toString(),
                     QStringLiteral("В библиотеке пока нет такого трека"));
        // The search starts by itself after the pause; the button starts it again.
        QTRY_COMPARE(c->externalResults.size(), 2);
        w->click(item("externalSearchButton"));
        QTRY_COMPARE(c->externalResults.size(), 2);
        QTRY_COMPARE(w->items(QStringLiteral("externalCard")).size(), 2);

        // Looks the card up on each call instead of keeping a pointer, since the cards may be
        // rebuilt when the results change. Cards stand in the order of the hits.
        const auto control = [&](int card, const char* name) {
            return childOf(w->items(QStringLiteral("externalCard"))[card], name);
        };
        // The label and whether the button can be pressed, compared as one value so that neither
        // changes unnoticed.
        const auto state = [&](int card, const char* name) {
            QQuickItem* b = control(card, name);
            return std::make_pair(b->property("text").toString(), b->isEnabled());
        };
        using State = std::pair<QString, bool>;
        QCOMPARE(state(0, "playOnlineButton"), State("Слушать онлайн", true));
        QCOMPARE(state(0, "importButton"), State("На сервер", true));

        // Resolving the first, the second imported, and then busy.
        c->resolvingUrl = QStringLiteral("https://soundcloud.example/a");
        // Marks the second hit by its address, the same one twoHits() builds for "bandcamp".
        c->importedUrls.insert(QStringLiteral("https://bandcamp.example/b"));
        c->notify();
        // Waits for the first change, then compares the others at once, as they come from the same
        // notify().
        QTRY_COMPARE(state(0, "playOnlineButton"), State("Подключаем…", false));
        QCOMPARE(state(1, "playOnlineButton"), State("Слушать онлайн", true));
        QCOMPARE(state(1, "importButton"), State("В библиотеке", false));
        QCOMPARE(state(0, "importButton"), State("На сервер", true));
        // While the controller is busy, the hit that can still be added shows "Добавление…". The
        // one already imported keeps "В библиотеке", so that state takes precedence.
        c->busy = true;
        c->notify();
        QTRY_COMPARE(state(0, "importButton"), State("Добавление…", false));
        QCOMPARE(state(1, "importButton"), State("В библиотеке", false));
        QVERIFY(control(0, "openOriginalButton")->isEnabled());
        QVERIFY(control(1, "openOriginalButton")->isEnabled());
        // Puts the fields written by hand back, so that the real import further down starts from
        // an idle controller.
        c->busy = false;
        c->resolvingUrl.reset();
        c->notify();

        // The original page goes to the desktop's browser.
        UrlCatcher catcher;
        // From here https addresses go to the catcher, so the click opens no browser on the
        // machine that runs the tests.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        w->click(control(1, "openOriginalButton"));
        // Unregistered while the catcher still exists; the handler refers to this local object.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://bandcamp.example/b"))});

        // Adding to the server.
        w->click(control(0, "importButton"));
        // Read from the server's side: the address must have arrived there, once.
        QTRY_COMPARE(m_server->importedUrls,
                     QStringList{QStringLiteral("https://soundcloud.example/a")});
        QTRY_COMPARE(state(0, "importButton"), State("В библиотеке", false));
    }

    void onlyWebAddressesReachTheBrowser_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://youtube.example/watch?v=1" << true;
        QTest::newRow("http") << "http://bandcamp.example/track" << true;
        // A scheme's case carries no meaning, and QUrl stores it in lower case, so the handler
        // registered for "https" receives this address too.
        QTest::newRow("upper-case scheme") << "HTTPS://soundcloud.example/x" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "steam://run/1" << false;
        // The scheme is accepted but the host is empty, so a check of the scheme alone would let
        // this through.
        QTest::newRow("no host") << "https:///nothing" << false;
        QTest::newRow("relative") << "/api/tracks" << false;
        QTest::newRow("empty") << "" << false;
    }

    void onlyWebAddressesReachTheBrowser() {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        UrlCatcher catcher;
        // The refused schemes have handlers as well, so an address let through by mistake lands in
        // the catcher and is counted.
        const QStringList schemes{"http", "https", "file", "javascript", "steam"};
        for (const QString& s : schemes)
            QDesktopServices::setUrlHandler(s, &catcher, "open");
        const bool result = UrlOpener::open(address);
        for (const QString& s : schemes)
            QDesktopServices::unsetUrlHandler(s);
        // The answer and the effect are checked separately: a refusal must also open nothing, and
        // a success must open exactly one address.
        QCOMPARE(result, opened);
        QCOMPARE(catcher.opened.size(), opened ? 1 : 0);
    }

    // ---- the artist page

    void artistPageCountsItsTracksAndTheirLength() {
        // "long artist " differs in case and has a space at the end, yet counts as the same
        // artist; "Other" does not. That makes three tracks, and 1800 + 1500 + 400.4 = 3700.4
        // seconds, which is 61 minutes and 40 whole seconds.
        show({made("a1", "Long Artist", 1800), made("b", "Other", 10),
              made("a2", "long artist ", 1500), made("a3", "Long Artist", 400.4)});
        // A tap on the artist's name in a row.
        w->click(childOf(rowOf(QStringLiteral("a1")), "rowArtist"));
        QTRY_VERIFY(w->page() && w->page()->objectName() == QStringLiteral("artistPage"));
        QCOMPARE(w->pageTitle(), QStringLiteral("Long Artist"));
        // 3700.4 seconds: the minutes go past 59.
        QCOMPARE(w->pageSubtitle(), QStringLiteral("3 треков • 61:40 музыки"));
        w->settle();
        QCOMPARE(rows().size(), 3);
        // The cover's seed is the sum of the name's code units.
        int seed = 0;
        // For "Long Artist" this is 400 for "Long", 32 for the space and 631 for "Artist", 1063 in
        // all. The seed follows the name as shown, capitals included.
        for (const QChar ch : QStringLiteral("Long Artist"))
            seed += ch.unicode();
        QCOMPARE(item("artistCover")->property("seed").toInt(), seed);

        w->click(item("artistBackButton"));
        // Going back clears the controller's artist, and the library page takes the place of the
        // artist page.
        QTRY_VERIFY(!c->artist);
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Моя музыка"));
    }

    // ---- narrow rows

    void narrowRowsKeepOnlyADownloadsProgress_data() {
        QTest::addColumn<int>("width");
        // The two widths on either side of the limit: 599 is the widest narrow window, 600 the
        // narrowest wide one.
        QTest::newRow("599") << 599;
        QTest::newRow("600") << 600;
    }

    void narrowRowsKeepOnlyADownloadsProgress() {
        QFETCH(int, width);
        const bool wide = width >= 600;
        // The audio trickles out, so the download is still running when looked at.
        const Track running = c->tracks[0];
        // 160 KiB at 40 KiB a second takes about four seconds, long enough for the checks below.
        // Both values must be set before the download is started.
        m_server->audio.insert(running.id(), QByteArray(160 * 1024, '\0'));
        m_server->audioBytesPerSecond = 40 * 1024;
        // A track that already has a local copy, to compare with the one still downloading.
        const Track kept = withFields(
            c->tracks[1], [](auto& f) { f.localPath = QStringLiteral("/somewhere/kept.flac"); });
        c->tracks[1] = kept;
        c->notify();
        w->resize(width, 800);
        w->setSection(Section::Library);
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Моя музыка"));
        w->settle();
        openMenu(running.id());
        w->click(menuItem(QStringLiteral("download")));
        QTRY_VERIFY(c->downloads.contains(running.id()));

        QQuickItem* row = rowOf(running.id());
        QQuickItem* progress = childOf(row, "downloadProgress");
        QTRY_VERIFY(shown(progress));
        // Above zero, so the indicator follows the bytes that arrive and is not merely visible.
        QTRY_VERIFY(progress->property("value").toDouble() > 0);
        // The track has no complete copy yet, so the offline mark is absent at both widths.
        QVERIFY(!shown(childOf(row, "offlineMark")));
        QCOMPARE(shown(childOf(row, "rowNumber")), wide);
        QCOMPARE(shown(childOf(row, "qualityBadge")), wide);
        QCOMPARE(shown(childOf(row, "rowDuration")), wide);
        // A finished copy is marked in wide rows alone; the progress of a running download stays
        // visible in narrow ones too.
        QCOMPARE(shown(childOf(rowOf(kept.id()), "offlineMark")), wide);
        QVERIFY(!shown(childOf(rowOf(kept.id()), "downloadProgress")));
        // Lets the download end inside the test, so that cleanup() does not meet one still
        // running.
        QTRY_VERIFY_WITH_TIMEOUT(c->downloads.isEmpty(), 20000);
    }

    // ---- typing in the search

    // A row takes the list about half a millisecond to make. A search that
    // widens again, or turns to other words, shows its tracks in the rows
    // already made (on screen or set aside), rather than making new rows
    // while the old ones are still being pushed out of sight.
    void typingReusesTheRowsAlreadyMade() {
        QList<Track> library;
        // Ids run from t-000 to t-199. The remainder is 49 at 49, 99, 149 and 199, so "zebra"
        // finds four tracks, too few to fill the window.
        for (int i = 0; i < 200; ++i)
            library << made(QStringLiteral("t-%1").arg(i, 3, 10, QLatin1Char('0')),
                            i % 50 == 49 ? QStringLiteral("Zebra") : QStringLiteral("Artist"));
        show(library);
        QSet<QQuickItem*> everMade;
        // Takes rows straight from the window and not from rows(), because those set aside for
        // reuse have to be counted as well.
        const auto collect = [&] {
            for (QQuickItem* row : w->items(QStringLiteral("trackRow"), w->page()))
                everMade.insert(row);
        };
        // The rows on screen, and those the list keeps ready past its edges.
        QTest::qWait(300);
        w->settle();
        collect();
        // The number to hold: rows made up to this point, including those prepared outside the
        // view.
        const qsizetype before = everMade.size();
        QVERIFY2(rows().size() >= 8, "the window shows too few rows to tell");

        // Swings between few and many matches: "zebra" finds 4, "title" and the empty text find
        // all 200, "t-01" finds the ten from t-010 to t-019, and "049" finds one.
        const QStringList queries = {"zebra", "", "zebra", "title", "t-01", "", "049", ""};
        for (const QString& q : queries) {
            c->search(q);
            w->settle();
            collect();
            // The rows on screen show the first tracks found.
            QQuickItem* list = w->page();
            const double top = list->property("contentY").toDouble();
            QStringList shownIds;
            for (QQuickItem* row : rows())
                if (row->y() + row->height() > top && row->y() < top + list->height())
                    shownIds << row->property("trackId").toString();
            // Rows come in the order of the item tree, which reuse mixes up. Sorting the ids
            // restores the list's order, because they are padded to three digits; unpadded, t-10
            // would come before t-2.
            std::sort(shownIds.begin(), shownIds.end());
            QStringList expected;
            for (const Track& t : c->visible())
                expected << t.id();
            // The ids on screen must be the first of the tracks found, with no gap. This catches a
            // row that kept its old track and a list left scrolled down. The empty case is refused
            // because an empty list would match anything.
            QVERIFY2(!shownIds.isEmpty() && expected.mid(0, shownIds.size()) == shownIds,
                     qPrintable(q + QStringLiteral(": ") + shownIds.join(QLatin1Char(32))));
        }
        // The set grows whenever a row not seen before turns up, so an equal size means that all
        // the searches were served by the rows already made.
        QCOMPARE(everMade.size(), before);

        // A row that now shows another track closes the menu it had open.
        c->search(QStringLiteral("zebra"));
        w->settle();
        // The first track by "Zebra", which stands at the top while the search is "zebra".
        const QString first = library[49].id();
        QVERIFY(!openMenu(first).isEmpty());
        // Guarded pointers, since the row must survive the next search while its menu is allowed
        // to be destroyed.
        QPointer<QQuickItem> row = rowOf(first);
        QPointer<QObject> menu = row->property("menu").value<QObject*>();
        QVERIFY(menu);
        c->search(QString());
        w->settle();
        // The same row item is still there but shows another track, so the case in question really
        // has come about.
        QVERIFY(row && row->property("trackId").toString() != first);
        // Either outcome will do: the menu has been destroyed, or it exists and is closed.
        QTRY_VERIFY(!menu || !menu->property("opened").toBool());
    }

    // ---- the page's buttons and empty states

    void listenPlaysTheListAndEmptyPagesSayWhy() {
        // A copy, because the controller's list is emptied further down while these tracks are
        // still needed for comparison.
        const QList<Track> library = c->tracks;
        // The middle id belongs to no track. The mix's subtitle counts its 3 ids, while the list
        // and the queue hold the 2 tracks that exist.
        const Mix mix(QStringLiteral("m-1"), QStringLiteral("Утро"),
                      {library[3].id(), QStringLiteral("gone"), library[1].id()});
        c->mixes = {mix};
        c->notify();
        QMetaObject::invokeMethod(w->shell(), "openMix", Q_ARG(QVariant, QStringLiteral("m-1")));
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Утро"));
        QCOMPARE(w->pageSubtitle(), QStringLiteral("3 треков • твой плейлист"));
        QVERIFY(!item("newMixPageButton"));
        w->settle();
        QCOMPARE(rows().size(), 2);
        w->click(item("playAllButton"));
        // Playing starts with the mix's first entry and keeps its order, library[3] before
        // library[1], which is the reverse of the library's. Without a current track the
        // comparison gets an empty id.
        QTRY_COMPARE(c->current ? c->current->id() : QString(), library[3].id());
        QCOMPARE(c->queue.size(), 2);
        QCOMPARE(c->queue[1].id(), library[1].id());

        c->tracks = {};
        c->mixes = {};
        c->notify();
        w->setSection(Section::Library);
        QTRY_VERIFY(item("emptyCard"));
        QCOMPARE(item("emptyCard")->property("title").toString(),
                 QStringLiteral("Здесь будет твоя музыка"));
        // With nothing to play the button stays on the page but is disabled.
        QVERIFY(!item("playAllButton")->isEnabled());
        QVERIFY(!item("externalBlock"));
    }

    // ---- text from outside

    // Titles, names, results, notes and the server's notices are shown as
    // they were written: markup in them is text, and an image it names is
    // never fetched (it would tell another host the listener's address).
    void outsideTextIsShownAsPlainText() {
        // Stands for the other host: it records every request, so an image fetched because of the
        // markup would leave a trace under /leak.png.
        LocalHttpServer elsewhere;
        QVERIFY(elsewhere.listen());
        const QString markup = QStringLiteral("<img src=\"%1\"><b>bold</b>")
                                   .arg(elsewhere.url("/leak.png").toString());
        const auto marked = [&](const char* what) { return QString::fromLatin1(what) + markup; };

        QList<Track> tracks = c->tracks;
        for (Track& t : tracks)
            t = withFields(t, [&](auto& f) {
                // The id at the end keeps the titles distinct, so a check can tell which track's
                // title was drawn.
                f.title = marked("Title ") + f.id;
                f.artist = marked("Artist ");
                f.album = marked("Album ");
                f.genre = marked("Genre ");
            });
        c->tracks = tracks;
        c->mixes = {Mix(QStringLiteral("mix-1"), marked("Mix "), {tracks[0].id()})};
        c->suggestions = {Suggestion(tracks[0], marked("Reason "))};
        c->stats =
            JsonObject{{QStringLiteral("top_artists"),
                        JsonArray{Json(JsonObject{{QStringLiteral("artist"), marked("Artist ")},
                                                  {QStringLiteral("seconds"), 600.0}})}}};
        c->username = marked("user");
        c->notify();
        await(c->playTrack(tracks[0], tracks));
        // After playing, so that nothing the start of playback says replaces
        // it, and through notice(), whose timer clears it 8 s later (an
        // earlier notice's timer could clear a message written directly).
        c->notice(marked("Notice "));

        // Every text item in the window, popups included, that holds the
        // markup draws it as plain text, and `expected` is among them
        // verbatim. Answers what is wrong, or nothing.
        const auto check = [&](const QString& expected) {
            w->settle();
            QQuickItem* root = w->window()->contentItem();
            // Climbs to the topmost item, so that popups, which lie outside the page, are walked
            // as well.
            while (root->parentItem())
                root = root->parentItem();
            QStringList texts;
            QStringList formatted;
            // A std::function, because the walk calls itself by name for the children.
            std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
                const QString text = item->property("text").toString();
                // inherits() also accepts types derived from Text, such as the labels of Qt's
                // controls.
                if (item->inherits("QQuickText") && text.contains(QLatin1String("<img"))) {
                    texts << text;
                    if (item->property("textFormat").toInt() != 0 /* Text.PlainText */)
                        formatted << QStringLiteral("drawn with markup: ") + text;
                }
                for (QQuickItem* child : item->childItems())
                    walk(child);
            };
            walk(root);
            // Without this, a page that did not show the text at all would pass.
            if (!texts.contains(expected))
                formatted << QStringLiteral("no text reads ") + expected;
            // An empty answer means success. Callers compare it with an empty QString, so a
            // failure prints the offending texts.
            return formatted.join(u'\n');
        };
        // Waits for the page by name, since page() may still answer the previous one right after
        // the section changes.
        const auto open = [&](Section::Value section, const char* pageName) {
            w->setSection(section);
            QTRY_VERIFY(w->page() && w->page()->objectName() == QLatin1String(pageName));
        };

        open(Section::Home, "homePage");
        QCOMPARE(check(marked("Reason ")), QString());
        QCOMPARE(check(marked("Notice ")), QString());
        QCOMPARE(check(tracks[0].title()), QString());
        QCOMPARE(check(marked("Mix ")), QString());
        open(Section::Library, "libraryPage");
        QCOMPARE(check(tracks[1].title()), QString());
        openMenu(tracks[1].id());
        QCOMPARE(check(QStringLiteral("В плейлист: ") + marked("Mix ")), QString());
        w->click(menuItem(QStringLiteral("info")));
        QTRY_VERIFY(item("informationText"));
        QCOMPARE(check(tracks[1].title()), QString());
        w->click(item("informationClose"));
        QTRY_VERIFY(!item("informationText"));
        QMetaObject::invokeMethod(w->shell(), "openMix", Q_ARG(QVariant, QStringLiteral("mix-1")));
        QTRY_COMPARE(w->pageTitle(), marked("Mix "));
        QCOMPARE(check(marked("Mix ")), QString());
        open(Section::Statistics, "statsPage");
        QCOMPARE(check(marked("Artist ")), QString());
        open(Section::Settings, "settingsPage");
        QCOMPARE(check(marked("user") + QStringLiteral(" • ") + c->server), QString());
        open(Section::Games, "gamesPage");
        w->click(item("startGameButton"));
        QTRY_COMPARE(w->items(QStringLiteral("gameOption"), w->page()).size(), 4);
        // The expected text is read from the option itself, as the test does not settle which
        // answer the game offers first. The check then looks at how it is drawn.
        QCOMPARE(
            check(
                w->items(QStringLiteral("gameOption"), w->page())[0]->property("text").toString()),
            QString());
        c->openArtist(marked("Artist "));
        QTRY_VERIFY(w->page() && w->page()->objectName() == QLatin1String("artistPage"));
        QCOMPARE(check(marked("Artist ")), QString());

        m_server->externalItems = {Json(JsonObject{{"id", "1"},
                                                   {"source", marked("source ")},
                                                   {"title", marked("Found ")},
                                                   {"artist", marked("Somebody ")},
                                                   {"url", "https://soundcloud.example/a"},
                                                   {"duration", 95.0}})};
        w->focusSearch();
        w->type(QStringLiteral("zz"));
        QTRY_COMPARE(c->externalResults.size(), 1);
        c->externalNotes = {marked("Note ")};
        c->notify();
        QTRY_VERIFY(item("externalCard"));
        QCOMPARE(check(marked("Found ")), QString());
        QCOMPARE(check(marked("Note ")), QString());

        // An image the window asks for after all that arrives; nothing came before it.
        QQmlComponent probe(&w->engine());
        // Made with the window's own engine, so this image is loaded the way the window's images
        // are.
        probe.setData(QStringLiteral("import QtQuick\nImage { source: \"%1\" }")
                          .arg(elsewhere.url("/probe.png").toString())
                          .toUtf8(),
                      QUrl());
        // The route has to be in place before create(), which starts the loading.
        LocalHttpServer::Route picture;
        picture.contentType = "image/png";
        picture.body = onePixelPng();
        elsewhere.setRoute("/probe.png", picture);
        std::unique_ptr<QObject> image(probe.create());
        QVERIFY2(image, qPrintable(probe.errorString()));
        // The arrival of this request shows that the window can reach the other server, so the
        // absence of /leak.png below means that it was not asked for.
        QTRY_VERIFY(!elsewhere.requestsFor("/probe.png").isEmpty());
        QVERIFY(elsewhere.requestsFor("/leak.png").isEmpty());
    }

    // ---- the layout of what the pages show

    void theArtistLineTakesTheRowsTextColumn_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<int>("repeats");
        QTest::newRow("library") << "library" << 1;
        QTest::newRow("search") << "search" << 1;
        QTest::newRow("artist page") << "artist" << 1;
        QTest::newRow("queue") << "queue" << 1;
        // Eight copies of the name are wider than the column, which brings about the case where
        // the text is cut.
        QTest::newRow("library, wider than the column") << "library" << 8;
        QTest::newRow("queue, wider than the column") << "queue" << 8;
    }

    // A short title beside a long name: the name has the whole column, and
    // only a name wider than the column is cut.
    void theArtistLineTakesTheRowsTextColumn() {
        QFETCH(QString, view);
        QFETCH(int, repeats);
        const QString artist =
            QStringList(repeats, QStringLiteral("Северный симфонический оркестр")).join(u' ');
        c->tracks[1] = withFields(c->tracks[1], [&](auto& f) {
            f.title = QStringLiteral("Ok");
            f.artist = artist;
        });
        const QString id = c->tracks[1].id();
        show(c->tracks);
        // The part of the window to search for the row: the page by default, or the sheet when the
        // queue is looked at.
        QQuickItem* under = w->page();
        if (view == QLatin1String("search")) {
            c->search(QStringLiteral("Ok"));
            QTRY_COMPARE(w->pageTitle(), QStringLiteral("Поиск"));
        } else if (view == QLatin1String("artist")) {
            c->openArtist(artist);
            QTRY_VERIFY(w->page() && w->page()->objectName() == QStringLiteral("artistPage"));
            under = w->page();
        } else if (view == QLatin1String("queue")) {
            // Playing the list fills the queue; the sheet would otherwise have no row for this
            // track.
            await(c->playTrack(c->tracks[1], c->tracks));
            w->click(item("queueButton"));
            QTRY_VERIFY((under = item("queueSheet")));
        }
        w->settle();
        QQuickItem* row = nullptr;
        // The lambda is called on the spot and tried again by the macro until the row exists and
        // can be seen. Rows set aside or faded out do not count.
        QTRY_VERIFY([&] {
            for (QQuickItem* r : w->items(QStringLiteral("trackRow"), under))
                if (shown(r) && r->property("trackId").toString() == id)
                    row = r;
            return row != nullptr;
        }());
        QQuickItem* title = childOf(row, "rowTitle");
        QQuickItem* name = childOf(row, "rowArtist");
        QCOMPARE(name->property("text").toString(), artist);
        // The title takes the full width of the column even for a text as short as "Ok", so its
        // width stands for the column's. implicitWidth is what the name would need uncut.
        const bool fits = title->width() > name->implicitWidth();
        // Makes sure each case tests what it says: one copy must fit and eight must not.
        QCOMPARE(fits, repeats == 1);
        QTRY_COMPARE(name->width(), fits ? name->implicitWidth() : title->width());
        QCOMPARE(name->property("truncated").toBool(), !fits);
    }

    // The results arrive above the rows: the heading the person was reading
    // stays where it was.
    void outsideResultsLeaveTheHeadingInView() {
        // All twelve titles begin with "Title of", so typing "title" finds them all and the page
        // has rows below the results.
        QList<Track> tracks;
        for (int i = 0; i < 12; ++i)
            tracks << made(QString::number(i), QStringLiteral("Someone"));
        show(tracks);
        m_server->externalItems = twoHits(QStringLiteral("youtube"));
        w->focusSearch();
        w->type(QStringLiteral("title"));
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Поиск"));
        QTRY_COMPARE(rows().size() > 3, true);
        // With rows found, the outside platforms are searched on request.
        w->click(item("externalSearchButton"));
        QTRY_COMPARE(w->items(QStringLiteral("externalCard")).size(), 2);
        // Renders a frame, so that the positions read next include the cards that have just
        // arrived.
        w->window()->grabWindow();
        QQuickItem* page = w->page();
        QQuickItem* heading = item("sectionTitle");
        QVERIFY(heading);
        // In the page's own coordinates, where 0 is the upper edge of what is visible and not of
        // the scrolled content.
        const QPointF top = heading->mapToItem(page, QPointF(0, 0));
        QVERIFY2(top.y() >= 0 && top.y() + heading->height() <= page->height(),
                 qPrintable(QStringLiteral("the heading is at %1 in a page %2 high")
                                .arg(top.y())
                                .arg(page->height())));
        // The heading must be in view without any scrolling, so the page still has to be at its
        // start.
        QVERIFY(page->property("atYBeginning").toBool());
    }

    // ---- screenshots for a person to look at (only when asked for)

    void screenshots() {
        const QString folder = qEnvironmentVariable("TAVUNE_SCREENSHOTS");
        // Without the variable the test is reported as skipped and writes no files.
        if (folder.isEmpty())
            QSKIP("set TAVUNE_SCREENSHOTS to a folder to write screenshots of the window");
        QDir().mkpath(folder);
        const auto shoot = [&](const QString& name) {
            // Gives transitions of pages, menus and dialogs time to end, so the picture shows them
            // at rest.
            QTest::qWait(400);
            QVERIFY(w->window()->grabWindow().save(folder + u'/' + name + QStringLiteral(".png")));
        };
        // Prepares rows in different states for the pictures: one liked, one with a local copy,
        // and one with a short title beside a long artist name.
        c->tracks[0] = withFields(c->tracks[0], [](auto& f) { f.liked = true; });
        c->tracks[2] = withFields(
            c->tracks[2], [](auto& f) { f.localPath = QStringLiteral("/somewhere/x.flac"); });
        c->tracks[3] = withFields(c->tracks[3], [](auto& f) {
            f.title = QStringLiteral("Ok");
            f.artist = QStringLiteral("Северный симфонический оркестр");
        });
        c->notify();
        w->setSection(Section::Library);
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Моя музыка"));
        w->settle();
        await(c->playTrack(c->tracks[1], c->tracks));
        shoot(QStringLiteral("library-1280"));
        openMenu(c->tracks[2].id());
        shoot(QStringLiteral("library-menu"));
        w->click(menuItem(QStringLiteral("info")));
        shoot(QStringLiteral("information-dialog"));
        w->click(item("informationClose"));
        QTRY_VERIFY(!item("informationText"));
        openMenu(c->tracks[2].id());
        w->click(menuItem(QStringLiteral("edit")));
        shoot(QStringLiteral("edit-dialog"));
        w->click(item("editCancel"));
        QTRY_VERIFY(!item("editTrackDialog"));
        w->click(item("newMixPageButton"));
        shoot(QStringLiteral("new-mix-dialog"));
        w->click(item("newMixCancel"));
        QTRY_VERIFY(!item("newMixDialog"));
        c->openArtist(c->tracks[1].artist());
        QTRY_VERIFY(w->page() && w->page()->objectName() == QStringLiteral("artistPage"));
        w->settle();
        shoot(QStringLiteral("artist-1280"));
        m_server->externalItems = twoHits(QStringLiteral("youtube"));
        w->focusSearch();
        w->type(QStringLiteral("zz"));
        QTRY_COMPARE(c->externalResults.size(), 2);
        // The address twoHits() builds for "youtube", so one card shows an imported hit beside one
        // that can still be added.
        c->importedUrls.insert(QStringLiteral("https://youtube.example/b"));
        c->notify();
        shoot(QStringLiteral("search-1280"));
        // Results arriving above rows the library found.
        w->click(item("clearSearchButton"));
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Моя музыка"));
        // Gives all tracks one album name, so that "wave" finds rows and the outside results have
        // something to appear above.
        for (Track& t : c->tracks)
            t = withFields(t, [](auto& f) { f.album = QStringLiteral("Wave"); });
        c->notify();
        w->focusSearch();
        w->type(QStringLiteral("wave"));
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Поиск"));
        w->settle();
        w->click(item("externalSearchButton"));
        QTRY_COMPARE(w->items(QStringLiteral("externalCard")).size(), 2);
        shoot(QStringLiteral("search-rows-1280"));
        // Below the 600 at which rows become wide, so this picture shows the narrow layout.
        w->resize(560, 900);
        c->search(QString());
        w->setSection(Section::Library);
        w->settle();
        shoot(QStringLiteral("library-560"));
        w->resize(1920, 1080);
        w->settle();
        shoot(QStringLiteral("library-1920"));
        w->resize(1280, 800);
        w->click(item("queueButton"));
        QTRY_VERIFY(item("queueSheet"));
        shoot(QStringLiteral("queue-1280"));
        QTest::keyClick(w->window(), Qt::Key_Escape);
        // The sheet has to be gone before the test ends, so that the window is not taken down
        // while it is closing.
        QTRY_VERIFY(!w->item(QStringLiteral("queueSheet")));
    }
};

QTEST_MAIN(TestLibraryPages)
#include "tst_librarypages.moc"
