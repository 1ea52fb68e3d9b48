#include "shellwindow.h"
#include "support/await.h"
#include "support/controllerharness.h"

#include <QAccessible>
#include <QQuickItem>
#include <QTest>

#include <memory>

namespace {

bool shownAndOpaque(const QQuickItem* item) {
    for (; item; item = item->parentItem())
        if (!item->isVisible() || item->opacity() <= 0)
            return false;
    return true;
}

// What a person can act on: buttons of every kind, sliders, text fields,
// mouse areas used as links, and whatever Tab stops at.
bool interactive(const QQuickItem* item) {
    // An area for the right button only doubles a menu that has a button.
    if (item->inherits("QQuickMouseArea") &&
        !(item->property("acceptedButtons").toInt() & Qt::LeftButton))
        return false;
    for (const char* kind :
         {"QQuickAbstractButton", "QQuickSlider", "QQuickRangeSlider", "QQuickTextInput",
          "QQuickTextEdit", "QQuickComboBox", "QQuickSpinBox", "QQuickMouseArea"})
        if (item->inherits(kind))
            return item->isEnabled();
    return item->activeFocusOnTab();
}

void collect(QQuickItem* item, QList<QQuickItem*>& out) {
    if (!item->isVisible())
        return;
    if (interactive(item) && shownAndOpaque(item) && item->width() > 0 && item->height() > 0)
        out << item;
    for (QQuickItem* child : item->childItems())
        collect(child, out);
}

QString describe(QQuickItem* item) {
    QString what = QString::fromLatin1(item->metaObject()->className());
    what = what.left(what.indexOf(QLatin1String("_QML")));
    const QString name = item->objectName();
    const QString text = item->property("text").toString();
    QStringList parts{what};
    if (!name.isEmpty())
        parts << name;
    if (!text.isEmpty())
        parts << QStringLiteral("\"%1\"").arg(text);
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem())
        if (!up->objectName().isEmpty()) {
            parts << QStringLiteral("in ") + up->objectName();
            break;
        }
    return parts.join(QLatin1Char(' '));
}

} // namespace

// What a screen reader hears of the real window: every control on each page,
// sheet and dialog has a name (and a role), read through the same
// accessibility interfaces that the desktop's bridge reads.
class TestAccessible : public QObject {
    Q_OBJECT

    ControllerHarness m_harness;
    AppController* c = nullptr;
    QList<Track> m_demoTracks;
    std::unique_ptr<ShellWindow> w;

    QQuickItem* item(const char* name) const { return w->item(QString::fromLatin1(name), true); }

    // The controls on screen that a screen reader would announce without a name.
    QStringList unnamed() const {
        // As when a screen reader comes: the controls made so far fill in
        // their roles and names. (Here the platform has no bridge that
        // would say one is running all along.)
        QAccessible::setActive(true);
        QQuickItem* root = w->window()->contentItem();
        while (root->parentItem())
            root = root->parentItem();
        QList<QQuickItem*> controls;
        collect(root, controls);
        QStringList out;
        for (QQuickItem* control : controls) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
            if (!face) {
                out << describe(control) + QStringLiteral(" (no interface)");
                continue;
            }
            QString name = face->text(QAccessible::Name);
            // A button without a name of its own is called by its text, as
            // the controls do once a reader has been running since they
            // were made.
            if (name.isEmpty() && control->inherits("QQuickAbstractButton"))
                name = control->property("text").toString();
            // The toolkit says nothing of a password field but that it is
            // one (its name stays empty, whatever it is given); the label
            // above it says which.
            if (name.isEmpty() && face->state().passwordEdit)
                continue;
            if (name.trimmed().isEmpty())
                out << describe(control);
            else if (face->role() == QAccessible::NoRole || face->role() == QAccessible::Client)
                out << describe(control) + QStringLiteral(" (no role)");
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        c = &m_harness.start();
        c->ticker.stop();
        m_demoTracks = c->tracks;
    }

    void init() {
        c->tracks = m_demoTracks;
        c->demo = true;
        c->search(QString());
        c->notice(QString());
    }

    void cleanup() {
        QTRY_VERIFY(c->playChain.isFinished());
        w.reset();
        await(c->audio->stop());
        c->current.reset();
        c->queue.clear();
        c->playing = false;
        c->closeArtist();
    }

    void everyControlHasAName_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("width");
        for (const char* screen :
             {"home", "library", "favourites", "downloads", "statistics", "games", "a game round",
              "settings", "a mix", "the artist page", "search results", "the queue sheet",
              "the sound sheet", "the new playlist dialog", "the track menu"})
            QTest::newRow(screen) << QString::fromLatin1(screen) << 1280;
        QTest::newRow("narrow library") << QStringLiteral("library") << 560;
        QTest::newRow("the drawer") << QStringLiteral("the drawer") << 560;
    }

    void everyControlHasAName() {
        QFETCH(QString, screen);
        QFETCH(int, width);
        // Something plays, so the player bar shows all it can.
        await(c->playTrack(c->tracks[1], c->tracks));
        QTRY_VERIFY(c->playing);
        w = std::make_unique<ShellWindow>(*c, QSize(width, 900));
        QTRY_VERIFY(w->page());

        const QHash<QString, Section::Value> sections{
            {QStringLiteral("home"), Section::Home},
            {QStringLiteral("library"), Section::Library},
            {QStringLiteral("favourites"), Section::Favourites},
            {QStringLiteral("downloads"), Section::Downloads},
            {QStringLiteral("statistics"), Section::Statistics},
            {QStringLiteral("games"), Section::Games},
            {QStringLiteral("a game round"), Section::Games},
            {QStringLiteral("settings"), Section::Settings},
            {QStringLiteral("the track menu"), Section::Library},
        };
        if (sections.contains(screen)) {
            w->setSection(sections.value(screen));
            QTRY_VERIFY(w->page() && w->pageTitle() != QString());
        } else if (screen == QStringLiteral("a mix")) {
            QMetaObject::invokeMethod(w->shell(), "openMix",
                                      Q_ARG(QVariant, QStringLiteral("demo-night")));
            QTRY_VERIFY(w->page() && w->pageTitle() != QString());
        } else if (screen == QStringLiteral("the artist page")) {
            c->openArtist(c->tracks[1].artist());
            QTRY_VERIFY(w->page() && w->page()->objectName() != QStringLiteral("homePage"));
        } else if (screen == QStringLiteral("search results")) {
            QVERIFY(w->focusSearch());
            w->type(QStringLiteral("o"));
            QTRY_COMPARE(w->pageTitle(), QStringLiteral("Поиск"));
        }
        w->settle();

        if (screen == QStringLiteral("a game round")) {
            w->click(item("startGameButton"));
            QTRY_VERIFY(item("gameOption"));
        } else if (screen == QStringLiteral("the queue sheet")) {
            w->click(item("queueButton"));
            QTRY_VERIFY(item("queueSheet"));
        } else if (screen == QStringLiteral("the sound sheet")) {
            w->click(item("soundButton"));
            QTRY_VERIFY(item("soundSheet"));
        } else if (screen == QStringLiteral("the new playlist dialog")) {
            w->click(item("newMixButton"));
            QTRY_VERIFY(item("newMixDialog"));
        } else if (screen == QStringLiteral("the track menu")) {
            w->click(item("trackMenuButton"));
            QTRY_VERIFY(item("trackMenuItem"));
        } else if (screen == QStringLiteral("the drawer")) {
            w->click(item("menuButton"));
            QTRY_VERIFY(item("drawerSidebar"));
        }
        w->settle();

        const QStringList missing = unnamed();
        for (const QString& control : missing)
            qInfo("unnamed: %s", qPrintable(control));
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringLiteral("%1 controls without a name").arg(missing.size())));
    }

    // The states that the pictures alone tell: what plays and how it goes.
    void namesFollowTheState() {
        w = std::make_unique<ShellWindow>(*c);
        QTRY_VERIFY(w->page());
        const auto name = [this](const char* object) {
            QAccessible::setActive(true);
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item(object));
            return face ? face->text(QAccessible::Name) : QString();
        };
        QCOMPARE(name("statusPill"), QStringLiteral("Демо-режим"));
        QCOMPARE(name("playButton"), QStringLiteral("Слушать"));
        await(c->playTrack(c->tracks[1], c->tracks));
        QTRY_VERIFY(c->playing);
        QTRY_COMPARE(name("playButton"), QStringLiteral("Пауза"));

        w->setSection(Section::Library);
        QTRY_VERIFY(item("trackRow"));
        const Track& first = c->visibleTracks()->tracks().constFirst();
        QCOMPARE(name("trackRow"), first.title() + QStringLiteral(" — ") + first.artist());

        QAccessible::setActive(true);
        QAccessibleInterface* volume = QAccessible::queryAccessibleInterface(item("volumeSlider"));
        QVERIFY(volume);
        QCOMPARE(volume->text(QAccessible::Name), QStringLiteral("Громкость"));
        QCOMPARE(volume->text(QAccessible::Description), QStringLiteral("75 %"));
    }
};

QTEST_MAIN(TestAccessible)
#include "tst_accessible.moc"
