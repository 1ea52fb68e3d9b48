/*
 * Builds the real window over a controller and reads named QML items, Qt's own strings and stored
 * preferences to see which language they are in. init() sets Russian before the harness exists, so
 * the choice made by language::use() lives outside the controller and has to be put back in
 * cleanup(). Tests switch through the chips on the settings page, through setLanguage() or through
 * language::use() itself. Texts that may follow a switch with a delay are compared with the QTRY_
 * macros, which keep the event loop running while they wait.
 */
#include "platform/language.h"
#include "shellwindow.h"
#include "support/controllerharness.h"

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <memory>

// The interface's language in the real window over a real controller:
// Russian by default, English at once after the switch on the settings
// page, and the texts that show a count in both.
class TestLanguage : public QObject {
    Q_OBJECT

    std::unique_ptr<ControllerHarness> m_harness;
    // Borrowed from m_harness: valid from init() until cleanup() resets the harness.
    AppController* c = nullptr;
    // Built on a reference to the harness's controller, so it has to go before m_harness does.
    std::unique_ptr<ShellWindow> w;

    QQuickItem* item(const char* name) const { return w->item(QString::fromLatin1(name)); }
    // Leaves out items that are not on screen. An item without the property adds an empty string,
    // so a wrong property name shows up in the comparison.
    QStringList texts(const char* name, const char* property = "text") const {
        QStringList out;
        for (QQuickItem* i : w->items(QString::fromLatin1(name)))
            if (onScreen(i))
                out << i->property(property).toString();
        return out;
    }
    // Finds a chip by its label, which works in both languages because the labels are not
    // translated. Answers null if none matches.
    QQuickItem* chip(const QString& name) const {
        for (QQuickItem* i : w->items(QStringLiteral("languageChip")))
            if (textOf(i) == name)
                return i;
        return nullptr;
    }
    // Scrolls the page so the item is on screen and clicks it.
    void press(QQuickItem* target) {
        QVERIFY(target);
        auto* page = w->page();
        auto* content = page->property("contentItem").value<QQuickItem*>();
        const qreal y = target->mapToItem(content, QPointF(0, 0)).y();
        // Zero when the page fits its height; a negative value would give std::clamp an upper
        // bound below its lower one.
        const qreal maxY = std::max(0.0, page->property("contentHeight").toReal() - page->height());
        // Leaves 80 pixels above the target where the page can scroll that far. With maxY 700, a
        // target at 900 gives 820 and is held to 700; one at 50 gives -30 and is held to 0.
        page->setProperty("contentY", std::clamp(y - 80, 0.0, maxY));
        // Renders a frame at the new scroll position before the click is aimed; the image is
        // dropped.
        w->window()->grabWindow();
        w->click(target);
    }
    void open(Section::Value section) {
        w->setSection(section);
        QTRY_VERIFY(w->page());
        w->settle();
    }

private Q_SLOTS:
    void init() {
        language::use(language::russian);
        m_harness = std::make_unique<ControllerHarness>();
        c = &m_harness->start();
        c->ticker.stop();
        w = std::make_unique<ShellWindow>(*c);
        QTRY_VERIFY(w->page());
        w->settle();
    }

    void cleanup() {
        // The window goes first because it refers to the controller that the harness owns.
        w.reset();
        m_harness.reset();
        c = nullptr;
        // Some tests end in English, such as the "en" rows of countsKeepTheirForms().
        language::use(language::russian);
    }

    void theSettingSwitchesEveryTextAtOnceAndBack() {
        QCOMPARE(c->language(), language::russian);
        QCOMPARE(textOf(item("greeting")), QStringLiteral("Хорошо, что ты здесь."));

        open(Section::Settings);
        QCOMPARE(texts("languageChip"),
                 (QStringList{QStringLiteral("Русский"), QStringLiteral("English")}));
        QVERIFY(chip(QStringLiteral("Русский"))->property("selected").toBool());
        // Kept for two uses: its size part goes into the English expectation, and the whole string
        // must come back after the return to Russian.
        const QString russianStorage = textOf(item("deviceStorage"));
        QVERIFY2(russianStorage.contains(QStringLiteral(" треков на устройстве • ")),
                 qPrintable(russianStorage));
        press(chip(QStringLiteral("English")));
        QCOMPARE(c->language(), language::english);
        QVERIFY(chip(QStringLiteral("English"))->property("selected").toBool());
        // The page itself, and a text the controller makes, without a restart.
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Make it yours"));
        // Takes everything after the first bullet of the Russian text and changes the unit, so "5
        // треков на устройстве • 12.0 МБ" would give "5 tracks on the device • 12.0 MB". The fixed
        // plural holds for any count but 1.
        QTRY_COMPARE(textOf(item("deviceStorage")),
                     QStringLiteral("%1 tracks on the device • %2")
                         .arg(c->downloadedCount())
                         .arg(russianStorage.section(QStringLiteral(" • "), 1)
                                  .replace(QStringLiteral("МБ"), QStringLiteral("MB"))));
        // The labels of the choice stay each in its own language.
        QCOMPARE(texts("languageChip"),
                 (QStringList{QStringLiteral("Русский"), QStringLiteral("English")}));

        open(Section::Home);
        QCOMPARE(textOf(item("greeting")), QStringLiteral("Good to see you."));
        QCOMPARE(texts("featureTitle"),
                 (QStringList{QStringLiteral("Original quality"), QStringLiteral("Offline"),
                              QStringLiteral("On your devices")}));
        QVERIFY(texts("sectionTitleText").contains(QStringLiteral("On your wave")));
        // Navigation items keep their text in "label", hence the second argument.
        QVERIFY(texts("navItem", "label").contains(QStringLiteral("For you")));
        QCOMPARE(item("statusPill")->property("label").toString(), QStringLiteral("Demo mode"));
        open(Section::Library);
        QCOMPARE(w->pageTitle(), QStringLiteral("My music"));
        QCOMPARE(w->pageSubtitle(),
                 QStringLiteral("%1 tracks • your personal library").arg(c->tracks.size()));

        // A notice the controller gives, in the language of the moment.
        c->startUploadFiles();
        QTRY_COMPARE(textOf(item("noticeText")),
                     QStringLiteral("Connect a server in the settings first. The demo files are "
                                    "already available offline."));

        open(Section::Settings);
        press(chip(QStringLiteral("Русский")));
        QCOMPARE(c->language(), language::russian);
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Настрой под себя"));
        QTRY_COMPARE(textOf(item("deviceStorage")), russianStorage);
        open(Section::Home);
        QCOMPARE(textOf(item("greeting")), QStringLiteral("Хорошо, что ты здесь."));
        QVERIFY(texts("sectionTitleText").contains(QStringLiteral("На твоей волне")));
        QCOMPARE(item("statusPill")->property("label").toString(), QStringLiteral("Демо-режим"));
        c->startUploadFiles();
        QTRY_COMPARE(textOf(item("noticeText")),
                     QStringLiteral("Сначала подключи сервер в настройках. Демо-файлы уже "
                                    "доступны офлайн."));
    }

    void theChoiceIsKeptInThePreferences() {
        // Russian comes from the absence of a stored value; starting up writes none.
        QCOMPARE(m_harness->preferences().value(QStringLiteral("language")), std::nullopt);
        c->setLanguage(QStringLiteral("en"));
        QCOMPARE(m_harness->preferences().value(QStringLiteral("language")), QStringLiteral("en"));
        // A language the program does not speak reads as Russian.
        c->setLanguage(QStringLiteral("de"));
        QCOMPARE(c->language(), language::russian);
        // The code that took effect is stored, not the "de" that was asked for.
        QCOMPARE(m_harness->preferences().value(QStringLiteral("language")), QStringLiteral("ru"));
    }

    // The standard buttons of Qt's dialogs speak the chosen language, also
    // after a switch back.
    void qtsOwnTextsFollow() {
        // "QPlatformTheme" is a context of Qt's own, so this text needs Qt's Russian catalogue.
        // English is the source text and shows again once that catalogue no longer applies.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
        c->setLanguage(language::english);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
        c->setLanguage(language::russian);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    }

    // Russian puts the plain number before the same words whatever the count;
    // English agrees in number.
    void countsKeepTheirForms_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("files");
        // Covers the groups Russian grammar tells apart: 1, 21 and 101; 2, 4 and 22; and the rest,
        // where 11 and 111 do not count as ending in 1. All must give the same word here.
        for (int n : {0, 1, 2, 4, 5, 11, 12, 21, 22, 25, 101, 111, 1000})
            QTest::addRow("ru %d", n) << language::russian << n
                                      << QStringLiteral("%1 треков • твоя личная библиотека").arg(n)
                                      << QStringLiteral("Добавлено файлов: %1").arg(n);
        QTest::newRow("en 0") << language::english << 0
                              << QStringLiteral("0 tracks • your personal library")
                              << QStringLiteral("0 files added.");
        QTest::newRow("en 1") << language::english << 1
                              << QStringLiteral("1 track • your personal library")
                              << QStringLiteral("1 file added.");
        QTest::newRow("en 2") << language::english << 2
                              << QStringLiteral("2 tracks • your personal library")
                              << QStringLiteral("2 files added.");
        // Catches Russian number rules applied to English, which would treat 21 like 1.
        QTest::newRow("en 21") << language::english << 21
                               << QStringLiteral("21 tracks • your personal library")
                               << QStringLiteral("21 files added.");
    }

    void countsKeepTheirForms() {
        QFETCH(QString, code);
        QFETCH(int, count);
        QFETCH(QString, library);
        QFETCH(QString, files);
        language::use(code);
        // The Russian source text is the lookup key, so it must match the page's string exactly.
        // Passing the count replaces %n and picks the plural form.
        QCOMPARE(QCoreApplication::translate("LibraryContent", "%n треков • твоя личная библиотека",
                                             nullptr, count),
                 library);
        QCOMPARE(AppController::tr("Добавлено файлов: %n", nullptr, count), files);
    }

    // The library page's subtitle in the window, where the count meets the words.
    void theLibrarySubtitleShowsTheCount() {
        // One track is the count at which the English wording differs from its plural.
        QList<Track> one{c->tracks.constFirst()};
        c->tracks = one;
        c->notify();
        open(Section::Library);
        QTRY_COMPARE(w->pageSubtitle(), QStringLiteral("1 треков • твоя личная библиотека"));
        c->setLanguage(language::english);
        QTRY_COMPARE(w->pageSubtitle(), QStringLiteral("1 track • your personal library"));
    }
};

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
