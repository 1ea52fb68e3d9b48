/*
 * Starts a track and then, for each size, leads a new ShellWindow through the sections, a mix, an
 * artist, a search, the player bar's two sheets and, for an admin, the account dialog, saving a
 * picture at each stop. shootAll does the walking, while the test slots only decide which
 * controller it gets: a plain harness or one signed in to a FakeServer. The window is new for each
 * size but the controller is not, so each stop has to close or clear what it opened before the
 * next begins.
 */
#include "platform/language.h"
#include "shellwindow.h"
#include "support/await.h"
#include "support/controllerharness.h"
#include "support/fakeserver.h"

#include <QDir>
#include <QPointer>
#include <QTest>

#include <memory>

// Screenshots of every screen of the window for a person to look at, in
// demo mode and signed in to a 300-track library, the latter in English
// too, at the sizes people use: only when TAVUNE_SCREENSHOTS names a folder
// (the files go to <folder>/demo, <folder>/server and <folder>/english). It
// checks nothing a person would not see.
class TestScreens : public QObject {
    Q_OBJECT

    QString m_folder;

    // 700 and 560 get the narrow player bar, the other two the wide one.
    static QList<QSize> sizes() { return {{1280, 800}, {700, 900}, {560, 900}, {1920, 1080}}; }

    // Pass `result` only for a method that returns a QVariant, as QML functions do, and leave it
    // null for one like a popup's close(). A failed call marks the test as failed but leaves only
    // this helper, with `result` untouched.
    static void invoke(QObject* target, const char* method, QVariant* result = nullptr) {
        if (result)
            QVERIFY(QMetaObject::invokeMethod(target, method, Q_RETURN_ARG(QVariant, *result)));
        else
            QVERIFY(QMetaObject::invokeMethod(target, method));
    }

    // Every screen at every size, into `folder`.
    void shootAll(AppController& c, const QString& folder) {
        QDir().mkpath(folder);
        c.ticker.stop();
        // Takes the fourth track, or the last of a shorter list: with 6 tracks index 3, with 2
        // index 1. The list must not be empty. The artist page further down needs the current
        // track this sets.
        await(c.playTrack(c.tracks.at(std::min<qsizetype>(3, c.tracks.size() - 1)), c.tracks));
        QTRY_VERIFY(c.current);
        for (const QSize size : sizes()) {
            ShellWindow w(c, size);
            QTRY_VERIFY(w.page());
            const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
            // Pictures are named after the stop and the size, as in home-1280x800.png. The pause
            // lets animations finish.
            const auto shoot = [&](const QString& name) {
                w.settle();
                QTest::qWait(350);
                QVERIFY(w.window()->grabWindow().save(
                    QStringLiteral("%1/%2-%3.png").arg(folder, name, tag)));
            };
            // The furthest scroll position is the content's height less the visible height: 2000
            // in a page of 800 gives 1200. A page that fits gives 0 or less and stays put.
            const auto scrollToEnd = [&] {
                QQuickItem* page = w.page();
                const qreal end = page->property("contentHeight").toReal() - page->height();
                if (end > 0)
                    page->setProperty("contentY", end);
            };
            const QList<std::pair<Section::Value, QString>> sections{
                {Section::Home, QStringLiteral("home")},
                {Section::Library, QStringLiteral("library")},
                {Section::Favourites, QStringLiteral("favourites")},
                {Section::Downloads, QStringLiteral("downloads")},
                {Section::Statistics, QStringLiteral("statistics")},
                {Section::Games, QStringLiteral("games")},
                {Section::Settings, QStringLiteral("settings")},
            };
            for (const auto& [section, name] : sections) {
                w.setSection(section);
                QTRY_VERIFY(w.page());
                shoot(name);
                if (section == Section::Settings) {
                    // The middle of the page: the desktop and language choices.
                    QQuickItem* card = w.item(QStringLiteral("languageCard"));
                    QVERIFY(card);
                    // contentY counts in the content item's coordinates, so the card is mapped
                    // there first. Taking off 200 leaves some of the page above it: a card at 900
                    // gives 700.
                    auto* content = w.page()->property("contentItem").value<QQuickItem*>();
                    w.page()->setProperty("contentY",
                                          card->mapToItem(content, QPointF(0, 0)).y() - 200);
                    shoot(name + QStringLiteral("-middle"));
                }
                if (section == Section::Settings || section == Section::Home) {
                    scrollToEnd();
                    shoot(name + QStringLiteral("-end"));
                }
            }
            // Without mixes this stop is left out and no picture is written.
            if (!c.mixes.isEmpty()) {
                QMetaObject::invokeMethod(w.shell(), "openMix",
                                          Q_ARG(QVariant, c.mixes.first().id()));
                QTRY_VERIFY(w.page());
                shoot(QStringLiteral("mix"));
            }
            c.openArtist(c.current->artist());
            // A page exists throughout, so only its name tells that the artist page has replaced
            // the one before.
            QTRY_VERIFY(w.page() && w.page()->objectName() == QStringLiteral("artistPage"));
            shoot(QStringLiteral("artist"));
            c.runCloseArtist();

            w.setSection(Section::Library);
            // Typed keys go to the item with focus, so the search field must have it before
            // type().
            w.focusSearch();
            w.type(QStringLiteral("a"));
            // A fixed pause for the results to arrive; nothing here checks that they did.
            QTest::qWait(1500);
            shoot(QStringLiteral("search"));
            w.click(w.item(QStringLiteral("clearSearchButton")));
            QTRY_VERIFY(c.query.isEmpty());
            // Takes the focus out of the search field before the walk goes on.
            w.window()->contentItem()->forceActiveFocus();
            w.setSection(Section::Home);
            QTRY_VERIFY(w.page());

            for (const char* sheet : {"showQueue", "showAudioSettings"}) {
                QVariant popup;
                // Both functions return the popup they open, which is the handle used to wait for
                // it and close it.
                invoke(w.item(QStringLiteral("playerBar")), sheet, &popup);
                // The sheets delete themselves when closed.
                QPointer<QObject> opened = popup.value<QObject*>();
                QVERIFY(opened);
                QTRY_VERIFY(opened->property("opened").toBool());
                shoot(QString::fromLatin1(sheet));
                if (QString::fromLatin1(sheet) == u"showQueue") {
                    // A row held by its handle over another place (let go
                    // where it started, so the queue stays), then a row's menu.
                    QQuickItem* list = w.item(QStringLiteral("queueList"));
                    // Needs a queue of at least six tracks with the row for the sixth already
                    // made.
                    QQuickItem* row = nullptr;
                    for (QQuickItem* r : w.items(QStringLiteral("trackRow"), list))
                        if (r->property("index").toInt() == 5)
                            row = r;
                    QVERIFY(row);
                    QQuickItem* handle = w.items(QStringLiteral("dragHandleArea"), row).first();
                    const QPoint from =
                        handle->mapToScene(handle->boundingRect().center()).toPoint();
                    QTest::mousePress(w.window(), Qt::LeftButton, {}, from);
                    // Goes up 120 pixels in steps of 30, enough for a drag to begin and show its
                    // marker.
                    for (int step = 1; step <= 4; ++step)
                        QTest::mouseMove(w.window(), from - QPoint(0, 30 * step));
                    shoot(QStringLiteral("showQueue-drag"));
                    QTest::mouseMove(w.window(), from);
                    QTest::mouseRelease(w.window(), Qt::LeftButton, {}, from);
                    QVERIFY(
                        QMetaObject::invokeMethod(row, "openMenu", Q_ARG(QVariant, QVariant())));
                    QObject* menu = nullptr;
                    // The left side is tried first, so `menu` is set before its property is read.
                    QTRY_VERIFY((menu = row->findChild<QObject*>(QStringLiteral("trackMenu"))) &&
                                menu->property("opened").toBool());
                    shoot(QStringLiteral("showQueue-menu"));
                    invoke(menu, "close");
                }
                invoke(opened, "close");
                // Either outcome means closed: the pointer has become null because the popup was
                // deleted, or the popup is no longer visible.
                QTRY_VERIFY(!opened || !opened->property("visible").toBool());
            }
            if (c.isAdmin) {
                w.setSection(Section::Settings);
                // The dialog is looked up inside the page, so the settings page itself must be
                // there, not just any page.
                QTRY_VERIFY(w.page() && w.page()->objectName() == QStringLiteral("settingsPage"));
                // The dialog is the settings page's own object, not an item.
                QObject* dialog = w.page()->findChild<QObject*>(QStringLiteral("accountDialog"));
                QVERIFY(dialog);
                invoke(dialog, "open");
                QTRY_VERIFY(dialog->property("opened").toBool());
                shoot(QStringLiteral("friend-dialog"));
                invoke(dialog, "close");
            }
        }
        await(c.audio->stop());
    }

    // Signed in to a 300-track library of the fake server, in `lang`.
    void shootSignedIn(const QString& folder, const QString& lang) {
        // Declared before the harness and so destroyed after it: the server outlives the
        // controller that talks to it.
        FakeServer server;
        QVERIFY(server.listen());
        server.generateLibrary(300, 6);
        server.isAdmin = true;
        ControllerHarness harness;
        server.token = QStringLiteral("token-1");
        // Saved before start(), so that the controller finds the account and signs in by itself.
        // The token must equal the server's.
        harness.saveAccount(server.baseUrl(), server.username, server.token);
        AppController& c = harness.start();
        QTRY_VERIFY(c.online);
        // Being online does not mean the library has arrived, and shootAll picks its track from
        // c.tracks at once.
        QTRY_VERIFY(c.tracks.size() >= 300);
        c.setLanguage(lang);
        shootAll(c, m_folder + QLatin1Char('/') + folder);
        c.setLanguage(language::russian);
    }

private Q_SLOTS:
    void initTestCase() {
        m_folder = qEnvironmentVariable("TAVUNE_SCREENSHOTS");
        // A skip in initTestCase skips every test of the class, so the slots below can rely on
        // m_folder being set.
        if (m_folder.isEmpty())
            QSKIP("set TAVUNE_SCREENSHOTS to a folder to write screenshots of every screen");
    }

    void demo() {
        // No account is saved here, so the controller starts on the demo library. The harness must
        // live until shootAll returns.
        ControllerHarness harness;
        shootAll(harness.start(), m_folder + QStringLiteral("/demo"));
    }

    void signedIn() { shootSignedIn(QStringLiteral("server"), language::russian); }

    // English words are often longer than the Russian ones the layouts were
    // drawn for.
    void signedInInEnglish() { shootSignedIn(QStringLiteral("english"), language::english); }
};

QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
