/*
 * Puts a real ShellWindow over one AppController shared by all the tests and checks that the items
 * on screen and the controller's state agree in both directions. The controller starts once, in
 * initTestCase; init makes a new window for each test, and cleanup takes the window, the queue and
 * the current track away again. What a test changes beyond that, such as volume, equaliser, speed
 * or shuffle, it has to put back itself. Tests look items up by name and act by clicking, or by
 * writing controller fields and calling notify. Playback and the window follow asynchronously, so
 * results are waited for with the QTRY macros.
 */
#include "shellwindow.h"
#include "support/await.h"
#include "support/controllerharness.h"

#include <QDir>
#include <QTest>

#include <memory>
#include <utility>

// The player bar and its two sheets in the real window, over the demo
// library played by real libmpv on the null output. The controller's
// clock stands still at 23:50.
class TestPlayerBar : public QObject {
    Q_OBJECT

    ControllerHarness m_harness;
    // Not owned here: the address of what m_harness.start() returns, set once in initTestCase.
    AppController* c = nullptr;
    QList<Track> m_demo;
    // Built over *c, so it has to go before the controller does. cleanup sees to that, and being
    // declared after m_harness it would also be destroyed first.
    std::unique_ptr<ShellWindow> w;

    // Can give null: tests retry it until a sheet has been made. text() below reads the item
    // unchecked, so the item must exist by then.
    QQuickItem* item(const char* name) const { return w->item(QString::fromLatin1(name), true); }
    QString text(const char* name) const { return item(name)->property("text").toString(); }
    static bool shown(const QQuickItem* i) {
        // An item not made is not shown either.
        if (!i)
            return false;
        // One hidden ancestor is enough to make the item count as hidden.
        for (; i; i = i->parentItem())
            if (!i->isVisible())
                return false;
        return true;
    }
    // Keeps the order w->items gives, which the sound sheet test relies on when it compares whole
    // lists of labels.
    QList<QQuickItem*> chips(const char* name) const {
        QList<QQuickItem*> out;
        for (QQuickItem* i : w->items(QString::fromLatin1(name)))
            if (shown(i))
                out << i;
        return out;
    }
    // A list rather than one label, so a comparison also fails when two chips are selected at once
    // or none is.
    QStringList selectedChips(const char* name) const {
        QStringList out;
        for (QQuickItem* chip : chips(name))
            if (chip->property("selected").toBool())
                out << chip->property("text").toString();
        return out;
    }
    // The label must match exactly, in the Russian the window shows here; null when no shown chip
    // has it.
    QQuickItem* chip(const char* name, const QString& label) const {
        for (QQuickItem* i : chips(name))
            if (i->property("text").toString() == label)
                return i;
        return nullptr;
    }
    // The whole demo library becomes the queue, so a queue index equals an m_demo index while
    // shuffle is off. cleanup left the duration at 0, so in a test's first call a value above 1
    // means the new track's length has arrived. A failed wait leaves only this helper, and the
    // calling test runs on.
    void play(int index) {
        await(c->playTrack(m_demo[index], m_demo));
        QTRY_VERIFY(c->duration > 1);
    }

private Q_SLOTS:
    void initTestCase() {
        // Set before start(), so the controller never runs on the real time. Ten minutes to
        // midnight makes a 15-minute timer end on the next day.
        m_harness.now = [] { return QDateTime(QDate(2024, 5, 1), QTime(23, 50)); };
        c = &m_harness.start();
        c->ticker.stop();
        m_demo = c->tracks;
        // The tests use indices up to 5 and treat 5 as the last one, so another library size would
        // break them.
        QCOMPARE(m_demo.size(), 6);
    }

    // The fields are reset before the window is made, so it is built from the clean state and
    // needs no update afterwards.
    void init() {
        c->gameActive = false;
        c->repeatMode = AppController::RepeatMode::Off;
        c->notice(QString());
        w = std::make_unique<ShellWindow>(*c);
        QTRY_VERIFY(w->page());
    }

    // The order matters. A play still under way would set the current track again after the reset,
    // so it is waited for first. The window goes before the state it shows is emptied, and the
    // audio stops before position and duration are zeroed, or its reports would fill them again.
    void cleanup() {
        QTRY_VERIFY(c->playChain.isFinished());
        w.reset();
        await(c->audio->stop());
        c->current.reset();
        c->queue.clear();
        c->position = 0;
        c->duration = 0;
        c->notify();
    }

    // ---- what the bar shows

    void nothingLoaded() {
        // cleanup leaves no track, position or duration behind, so this is the idle bar whichever
        // test ran before.
        QCOMPARE(text("playerTitle"), QStringLiteral("Музыка ждёт тебя"));
        QCOMPARE(text("playerSubtitle"), QStringLiteral("Выбери трек и нажми play"));
        // With no track to take a seed from, the cover falls back to 99; the game, which hides the
        // track, uses the same value.
        QCOMPARE(item("playerCover")->property("seed").toInt(), 99);
        QCOMPARE(text("elapsedText"), QStringLiteral("0:00"));
        QCOMPARE(text("totalText"), QStringLiteral("0:00"));
        QQuickItem* slider = item("progressSlider");
        QVERIFY(!slider->isEnabled());
        QCOMPARE(slider->property("to").toDouble(), 1.0);
        // Play with nothing loaded starts the library from its first track.
        w->click(item("playButton"));
        // The expression runs again on each try, and current is empty until playback has begun, so
        // the empty case must give a string instead of being dereferenced.
        QTRY_COMPARE(c->current ? c->current->id() : QString(), m_demo[0].id());
        QCOMPARE(c->queue.size(), m_demo.size());
    }

    void aTrackAndTheGame() {
        play(2);
        // Only the title is waited for; the subtitle, cover and slider are expected to have
        // changed in the same update.
        QTRY_COMPARE(text("playerTitle"), m_demo[2].title());
        QCOMPARE(text("playerSubtitle"), m_demo[2].artist());
        QCOMPARE(item("playerCover")->property("seed").toInt(), m_demo[2].colorSeed());
        QQuickItem* slider = item("progressSlider");
        QVERIFY(slider->isEnabled());
        QCOMPARE(slider->property("to").toDouble(), c->duration);
        QCOMPARE(text("totalText"), QStringLiteral("0:24"));

        // The field is set by hand, so no real round starts. The track from play(2) is still
        // loaded, which means the bar must be hiding its title, artist and cover, not merely
        // lacking them.
        c->gameActive = true;
        c->notify();
        QTRY_COMPARE(text("playerTitle"), QStringLiteral("Угадай трек"));
        QCOMPARE(text("playerSubtitle"), QStringLiteral("Пять секунд • четыре варианта"));
        QCOMPARE(item("playerCover")->property("seed").toInt(), 99);
        // Transport stays usable during the game; the queue does not open.
        QVERIFY(item("nextButton")->isEnabled());
        QVERIFY(item("shuffleButton")->isEnabled());
        w->click(item("queueButton"));
        QTRY_COMPARE(c->message, QStringLiteral("Очередь скрыта во время игры."));
        // A QTRY check for something absent would pass at once, so a sheet opened by mistake gets
        // 100 ms to appear first.
        QTest::qWait(100);
        QVERIFY(!w->item(QStringLiteral("queueSheet")));
    }

    // The maximum is the duration but at least 1, and the value is the position held between 0 and
    // that maximum. A duration of 0.5 with position 3 gives maximum 1 and value 1; position -2 of
    // 24 gives value 0.
    void sliderMaximumIsOneBelowASecond_data() {
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("value");
        QTest::newRow("0") << 0.0 << 0.0 << 1.0 << 0.0;
        QTest::newRow("0.5, position beyond") << 0.5 << 3.0 << 1.0 << 1.0;
        QTest::newRow("1") << 1.0 << 0.25 << 1.0 << 0.25;
        QTest::newRow("24, negative position") << 24.0 << -2.0 << 24.0 << 0.0;
    }

    void sliderMaximumIsOneBelowASecond() {
        QFETCH(double, duration);
        QFETCH(double, position);
        QFETCH(double, maximum);
        QFETCH(double, value);
        // Each layout has its own slider, made while the window has its width.
        for (const auto& [width, name] :
             {std::pair{800, "narrowProgressSlider"}, std::pair{1280, "progressSlider"}}) {
            // 800 and 1280 lie on either side of the 900 pixels where the layout changes.
            w->resize(width, 800);
            // Set once the window is laid out: a position report of the track
            // the test before played, still on its way, would overwrite it.
            c->current = m_demo[0];
            // No playback is started: the numbers go straight into the controller, which allows
            // values a real track would not report.
            c->duration = duration;
            c->position = position;
            c->notify();
            QQuickItem* slider = item(name);
            QVERIFY2(slider, name);
            QTRY_COMPARE(slider->property("to").toDouble(), maximum);
            QCOMPARE(slider->property("value").toDouble(), value);
        }
        // The loop ends at 1280, the layout that has totalText.
        if (duration == 0)
            QCOMPARE(text("totalText"), QStringLiteral("0:00"));
    }

    // The last narrow width and the first wide one.
    void narrowAndWide_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("899") << 899;
        QTest::newRow("900") << 900;
    }

    void narrowAndWide() {
        QFETCH(int, width);
        const bool wide = width >= 900;
        w->resize(width, 800);
        // Both sets of names are checked at both widths, so a bar showing the two layouts together
        // fails as well. shown() takes null, so it makes no difference whether the other layout is
        // hidden or not made.
        for (const char* name : {"shuffleButton", "previousButton", "playButton", "nextButton",
                                 "repeatButton", "progressSlider", "elapsedText", "totalText",
                                 "queueButton", "soundButton", "volumeSlider"})
            QVERIFY2(shown(w->item(QString::fromLatin1(name))) == wide, name);
        for (const char* name :
             {"narrowPlayButton", "narrowNextButton", "narrowQueueButton", "narrowProgressSlider"})
            QVERIFY2(shown(w->item(QString::fromLatin1(name))) == !wide, name);
        if (wide) {
            QCOMPARE(item("volumeSlider")->width(), 100.0);
        } else {
            // The narrow play button plays too.
            w->click(item("narrowPlayButton"));
            // Nothing is loaded at this point, so a current track can only come from the click.
            QTRY_VERIFY(c->current);
        }
    }

    void repeatTooltipFollowsTheCycle() {
        QQuickItem* repeat = item("repeatButton");
        // The first mode stands at both ends: four tooltips are checked with three clicks, and the
        // last check proves that the cycle closes.
        const QStringList cycle{"Без повтора", "Повтор очереди", "Повтор трека", "Без повтора"};
        for (int i = 0; i < cycle.size(); ++i) {
            QTRY_COMPARE(repeat->property("tip").toString(), cycle[i]);
            // Off and All share one symbol and differ only in the tooltip; One has its own.
            QCOMPARE(repeat->property("symbol").toString(),
                     QString::fromLatin1(
                         c->repeatMode == AppController::RepeatMode::One ? "repeatOne" : "repeat"));
            if (i + 1 < cycle.size())
                w->click(repeat);
        }
        QCOMPARE(c->repeatMode, AppController::RepeatMode::Off);
        // Two clicks leave shuffle as it was found, which matters because init does not reset it.
        w->click(item("shuffleButton"));
        QTRY_VERIFY(c->shuffle);
        w->click(item("shuffleButton"));
        QTRY_VERIFY(!c->shuffle);
    }

    void volumeSliderSetsTheVolume() {
        QQuickItem* slider = item("volumeSlider");
        QCOMPARE(slider->property("value").toDouble(), c->volume);
        // A click at the far left of the groove.
        w->window()->grabWindow();
        // The frame rendered just before puts the layout in place, so the mapped point is where
        // the slider really is. One pixel past the padding is just inside the groove.
        const QPointF left = slider->mapToScene(
            QPointF(slider->property("leftPadding").toDouble() + 1, slider->height() / 2));
        QTest::mouseClick(w->window(), Qt::LeftButton, {}, left.toPoint());
        // Not compared with 0: on a slider 100 pixels wide one pixel is about a hundredth of the
        // way, and the point is rounded to whole pixels.
        QTRY_VERIFY(c->volume < 0.05);
        // init leaves the volume alone, so the test sets it back for those that follow.
        c->volume = 0.75;
        c->notify();
    }

    // ---- the queue sheet

    void queueSheetListsTheQueueAndPlaysFromIt() {
        play(0);
        // Copied before the click, to show at the end that playing from the sheet neither rebuilds
        // nor reorders the queue.
        const QList<Track> queue = c->queue;
        w->click(item("queueButton"));
        QQuickItem* sheet = nullptr;
        // The assignment runs on every try, so after the wait `sheet` holds the item that was
        // found. The inner parentheses mark it as meant.
        QTRY_VERIFY((sheet = item("queueSheet")));
        QCOMPARE(text("queueHeading"), QStringLiteral("Дальше в очереди"));
        // The height belongs to the sheet's parent item, and is waited for because the sheet may
        // still be opening.
        QTRY_COMPARE(sheet->parentItem()->height(), w->window()->height() * 0.65);
        QList<QQuickItem*> rows;
        // Rows are matched to queue entries by position, so this needs one row item for each
        // entry, in queue order.
        QTRY_COMPARE((rows = w->items(QStringLiteral("trackRow"), sheet)).size(), queue.size());
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i]->property("trackId").toString(), queue[i].id());
            QVERIFY(!shown(w->items(QStringLiteral("rowNumber"), rows[i]).first()));
        }
        // Track 0 is playing, so row 4 makes the current track change.
        w->click(rows[4]);
        QTRY_COMPARE(c->current ? c->current->id() : QString(), queue[4].id());
        QCOMPARE(c->queue.size(), queue.size());
        for (int i = 0; i < queue.size(); ++i)
            QCOMPARE(c->queue[i].id(), queue[i].id());
    }

    // The first has no played rows to dim, the third has two, and the last has five and lies
    // furthest from the top.
    void theQueueSheetOpensAtTheCurrentTrack_data() {
        QTest::addColumn<int>("current");
        QTest::newRow("first") << 0;
        QTest::newRow("third") << 2;
        QTest::newRow("last") << 5;
    }

    // Low enough that the sheet shows fewer rows than the queue holds: the
    // playing row is on screen, the ones played before it dimmed.
    void theQueueSheetOpensAtTheCurrentTrack() {
        QFETCH(int, current);
        w->resize(1280, 480);
        play(current);
        w->click(item("queueButton"));
        QTRY_VERIFY(item("queueSheet"));
        QQuickItem* list = item("queueList");
        // Guards the premise of the test: if all rows fitted, the playing one would be on screen
        // without any scrolling.
        QTRY_VERIFY(list->property("contentHeight").toReal() > list->height());
        // Searches by the row's own index, because the position in w->items need not match it.
        // Null until the row is made, which lets the wait below retry.
        const auto rowAt = [&](int index) -> QQuickItem* {
            for (QQuickItem* row : w->items(QStringLiteral("trackRow"), list))
                if (row->property("index").toInt() == index)
                    return row;
            return nullptr;
        };
        QQuickItem* playing = nullptr;
        QTRY_VERIFY((playing = rowAt(current)));
        QCOMPARE(playing->property("trackId").toString(), m_demo[current].id());
        // Each try renders a frame first, so the position read includes any scrolling done since
        // the last one. The row must fit in the list completely, with half a pixel allowed for
        // fractional heights.
        QTRY_VERIFY([&] {
            w->window()->grabWindow();
            const QPointF top = playing->mapToItem(list, QPointF(0, 0));
            return top.y() >= 0 && top.y() + playing->height() <= list->height() + 0.5;
        }());
        // Checks the rows that exist at this moment. With current 2, rows 0 and 1 must be dimmed
        // and those from 2 on fully opaque.
        for (QQuickItem* row : w->items(QStringLiteral("trackRow"), list)) {
            const int index = row->property("index").toInt();
            QVERIFY2((row->opacity() < 1) == (index < current), qPrintable(QString::number(index)));
        }
    }

    // The sheet shows the queue as it is edited: a row dragged by its handle
    // lands where the marker showed, the menu takes a row out, and clearing
    // keeps the playing track.
    void theQueueIsEditedInTheSheet() {
        play(1);
        w->click(item("queueButton"));
        QQuickItem* sheet = nullptr;
        QTRY_VERIFY((sheet = item("queueSheet")));
        // Looks rows up by track, since their indices change with each edit, and passes over
        // hidden ones. Call it again after an edit instead of keeping an old pointer.
        const auto rowOf = [&](const QString& id) -> QQuickItem* {
            for (QQuickItem* row : w->items(QStringLiteral("trackRow"), sheet))
                if (row->property("trackId").toString() == id && row->isVisible())
                    return row;
            return nullptr;
        };
        // Reads the queue afresh on each call, so a QTRY_COMPARE on it sees the edit arrive.
        const auto queueIds = [&] {
            QStringList out;
            for (const Track& t : c->queue)
                out << t.id();
            return out;
        };
        QStringList expected = queueIds();
        QQuickItem* dragged = nullptr;
        QTRY_VERIFY((dragged = rowOf(m_demo[4].id())));
        QQuickItem* target = rowOf(m_demo[2].id());
        QVERIFY(target);
        // The points below are computed once, so the rows must have stopped moving by now.
        w->settle();

        QQuickItem* handle = w->items(QStringLiteral("dragHandleArea"), dragged).first();
        const QPoint from = handle->mapToScene(handle->boundingRect().center()).toPoint();
        const QPoint to = target->mapToScene({target->width() / 2, target->height() / 2}).toPoint();
        QTest::mousePress(w->window(), Qt::LeftButton, {}, from);
        // Several moves, as a drag begins only once the pointer has travelled some way.
        // Multiplying before dividing puts the sixth step exactly on `to`; dividing first would
        // round each step, turning a distance of 100 into 6 times 17, or 102.
        for (int step = 1; step <= 6; ++step)
            QTest::mouseMove(w->window(), from + (to - from) * step / 6);
        QTRY_VERIFY(shown(item("dropMarker")));
        QCOMPARE(queueIds(), expected); // nothing moves before the row is let go
        QTest::mouseRelease(w->window(), Qt::LeftButton, {}, to);
        // By demo index the order goes from 0 1 2 3 4 5 to 0 1 4 2 3 5.
        expected.move(4, 2);
        QTRY_COMPARE(queueIds(), expected);
        QVERIFY(!shown(item("dropMarker")));
        // The row must also have learned its new index, which can come later than the change in
        // the queue.
        QTRY_COMPARE(rowOf(m_demo[4].id())->property("index").toInt(), 2);
        QCOMPARE(c->current->id(), m_demo[1].id());

        // The menu of a row that does not play takes it out of the queue.
        QQuickItem* last = rowOf(m_demo[5].id());
        QVERIFY(last);
        // The empty QVariant reaches the QML function as undefined.
        QMetaObject::invokeMethod(last, "openMenu", Q_ARG(QVariant, QVariant()));
        QQuickItem* menu = nullptr;
        // The menu is a popup, not an item, so it is found as a child object and its contentItem
        // is what gets searched. Waiting for `opened` keeps the click from landing while the menu
        // is still opening.
        QTRY_VERIFY([&] {
            const QObject* popup = last->findChild<QObject*>(QStringLiteral("trackMenu"));
            if (popup && popup->property("opened").toBool())
                menu = popup->property("contentItem").value<QQuickItem*>();
            return menu != nullptr;
        }());
        // Entries are told apart by key, so neither their order nor their wording matters here.
        QMap<QString, QQuickItem*> entries;
        for (QQuickItem* entry : w->items(QStringLiteral("trackMenuItem"), menu))
            entries.insert(entry->property("key").toString(), entry);
        // A track already in the queue can be moved up next or taken out, but not added. On
        // failure the message lists the keys found.
        QVERIFY2(entries.contains("dequeue") && entries.contains("play-next") &&
                     !entries.contains("enqueue"),
                 qPrintable(entries.keys().join(',')));
        QCOMPARE(entries["dequeue"]->property("text").toString(),
                 QStringLiteral("Убрать из очереди"));
        w->click(entries["dequeue"]);
        expected.removeAll(m_demo[5].id());
        QTRY_COMPARE(queueIds(), expected);

        w->click(item("clearQueueButton"));
        // The playing track alone remains of 0 1 4 2 3, and with nothing left to clear the button
        // goes away.
        QTRY_COMPARE(queueIds(), QStringList{m_demo[1].id()});
        QTRY_VERIFY(!shown(item("clearQueueButton")));
    }

    void anEmptyQueueSaysSo() {
        // Holds because cleanup empties the queue after each test.
        QVERIFY(c->queue.isEmpty());
        w->click(item("queueButton"));
        QTRY_VERIFY(item("queueSheet"));
        QQuickItem* card = nullptr;
        QTRY_VERIFY((card = item("queueEmptyCard")));
        QCOMPARE(card->property("title").toString(), QStringLiteral("Очередь пуста"));
        // Passes both when the list is hidden and when it was never made.
        QVERIFY(!shown(w->item(QStringLiteral("queueList"))));
    }

    // ---- the sound sheet

    void soundSheetChipsTimerAndVolume() {
        w->click(item("soundButton"));
        QTRY_VERIFY(item("soundSheet"));
        // chips() counts only shown chips, so four of them means the sheet's content is up and the
        // other groups can be read directly.
        QTRY_COMPARE(chips("eqChip").size(), 4);
        QStringList labels;
        for (QQuickItem* chip : chips("eqChip"))
            labels << chip->property("text").toString();
        QCOMPARE(labels, (QStringList{"Выключен", "Бас", "Вокал", "Мягкий"}));
        labels.clear();
        for (QQuickItem* chip : chips("speedChip"))
            labels << chip->property("text").toString();
        QCOMPARE(labels, (QStringList{"0.75x", "1.0x", "1.25x", "1.5x"}));
        labels.clear();
        for (QQuickItem* chip : chips("sleepChip"))
            labels << chip->property("text").toString();
        QCOMPARE(labels, (QStringList{"Выключить", "15 мин", "30 мин", "60 мин"}));

        // Assumes the equaliser and speed still have their starting values, which is why the end
        // of this test restores them.
        QCOMPARE(selectedChips("eqChip"), QStringList{"Выключен"});
        QCOMPARE(selectedChips("speedChip"), QStringList{"1.0x"});
        w->click(chip("eqChip", QStringLiteral("Бас")));
        QTRY_COMPARE(selectedChips("eqChip"), QStringList{"Бас"});
        QCOMPARE(c->eqPreset, QStringLiteral("Бас"));
        w->click(chip("speedChip", QStringLiteral("1.25x")));
        QTRY_COMPARE(selectedChips("speedChip"), QStringList{"1.25x"});
        QCOMPARE(c->speed, 1.25);

        // The stop time, in the controller's clock standing at 23:50.
        QVERIFY(!shown(w->item(QStringLiteral("sleepLine"))));
        w->click(chip("sleepChip", QStringLiteral("15 мин")));
        QTRY_VERIFY(shown(w->item(QStringLiteral("sleepLine"))));
        // 23:50 plus 15 minutes passes midnight, and only the time of day is shown.
        QCOMPARE(w->item(QStringLiteral("sleepLine"))->property("text").toString(),
                 QStringLiteral("Музыка остановится в 00:05"));
        // A chosen time leaves no chip selected; the line below is what tells that the timer runs.
        QVERIFY(selectedChips("sleepChip").isEmpty());
        w->click(chip("sleepChip", QStringLiteral("Выключить")));
        QTRY_VERIFY(!shown(w->item(QStringLiteral("sleepLine"))));
        QVERIFY(!c->sleepAt);

        // Volume: a click near the right end of the groove.
        QQuickItem* slider = item("soundVolumeSlider");
        QCOMPARE(slider->property("value").toDouble(), c->volume);
        w->window()->grabWindow();
        // The mirror image of the bar's volume test: one pixel inside the right padding, at
        // mid-height.
        const QPointF right = slider->mapToScene(
            QPointF(slider->width() - slider->property("rightPadding").toDouble() - 1,
                    slider->height() / 2));
        QTest::mouseClick(w->window(), Qt::LeftButton, {}, right.toPoint());
        QTRY_VERIFY(c->volume > 0.95);

        // Undone through the controller and awaited, so all three changes are finished before
        // cleanup starts.
        await(c->setEq(QStringLiteral("Выключен")));
        await(c->setSpeed(1.0));
        await(c->setVolume(0.75));
    }

    // The stop time appears under the timer's chips; nothing in the sheet moves for it.
    void theSleepLineLeavesTheChipsInPlace() {
        w->click(item("soundButton"));
        QTRY_VERIFY(item("soundSheet"));
        QTRY_COMPARE(chips("eqChip").size(), 4);
        // Collects the chips group by group in a fixed order, so two calls can be compared entry
        // by entry. The rendered frame makes sure a pending layout change is already in the
        // positions.
        const auto places = [&] {
            w->window()->grabWindow();
            QList<QPointF> out;
            for (const char* name : {"eqChip", "speedChip", "sleepChip"})
                for (QQuickItem* chip : chips(name))
                    out << chip->mapToScene(QPointF(0, 0));
            return out;
        };
        const QList<QPointF> before = places();
        // Three groups of four. Without this, two empty lists would compare equal and the test
        // would prove nothing.
        QCOMPARE(before.size(), 12);
        w->click(chip("sleepChip", QStringLiteral("15 мин")));
        QTRY_VERIFY(shown(w->item(QStringLiteral("sleepLine"))));
        QCOMPARE(places(), before);
        w->click(chip("sleepChip", QStringLiteral("Выключить")));
        QTRY_VERIFY(!shown(w->item(QStringLiteral("sleepLine"))));
        QCOMPARE(places(), before);
    }

    // ---- screenshots for a person to look at (only when asked for)

    void screenshots() {
        const QString folder = qEnvironmentVariable("TAVUNE_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("set TAVUNE_SCREENSHOTS to a folder to write screenshots of the window");
        QDir().mkpath(folder);
        // The 400 ms let animations end before the picture is taken. A failed save leaves only the
        // lambda, so the remaining pictures are still attempted.
        const auto shoot = [&](const QString& name) {
            QTest::qWait(400);
            QVERIFY(w->window()->grabWindow().save(folder + u'/' + name + QStringLiteral(".png")));
        };
        shoot(QStringLiteral("bar-idle-1280"));
        w->click(item("queueButton"));
        QTRY_VERIFY(item("queueSheet"));
        shoot(QStringLiteral("queue-sheet-empty"));
        QTest::keyClick(w->window(), Qt::Key_Escape);
        // The next step uses the bar again, so the sheet must be gone first.
        QTRY_VERIFY(!w->item(QStringLiteral("queueSheet")));
        play(1);
        c->repeatMode = AppController::RepeatMode::All;
        c->shuffle = true;
        c->notify();
        shoot(QStringLiteral("bar-playing-1280"));
        w->click(item("queueButton"));
        QTRY_VERIFY(item("queueSheet"));
        shoot(QStringLiteral("queue-sheet"));
        QTest::keyClick(w->window(), Qt::Key_Escape);
        QTRY_VERIFY(!w->item(QStringLiteral("queueSheet")));
        // The queue with a later track playing, so that played rows are in the picture too.
        play(4);
        w->click(item("queueButton"));
        QTRY_VERIFY(item("queueSheet"));
        shoot(QStringLiteral("queue-sheet-current-4"));
        QTest::keyClick(w->window(), Qt::Key_Escape);
        QTRY_VERIFY(!w->item(QStringLiteral("queueSheet")));
        w->click(item("soundButton"));
        QTRY_VERIFY(item("soundSheet"));
        shoot(QStringLiteral("sound-sheet-no-timer"));
        w->click(chip("sleepChip", QStringLiteral("30 мин")));
        shoot(QStringLiteral("sound-sheet"));
        QTest::keyClick(w->window(), Qt::Key_Escape);
        QTRY_VERIFY(!w->item(QStringLiteral("soundSheet")));
        // Ends the timer the 30-minute chip started; cleanup would not.
        c->sleep(0);
        // Below 900 the bar is the narrow one, with its own queue button.
        w->resize(700, 900);
        shoot(QStringLiteral("bar-narrow-700"));
        w->click(item("narrowQueueButton"));
        QTRY_VERIFY(item("queueSheet"));
        shoot(QStringLiteral("queue-sheet-700"));
        QTest::keyClick(w->window(), Qt::Key_Escape);
        QTRY_VERIFY(!w->item(QStringLiteral("queueSheet")));
        // init resets the repeat mode but not shuffle.
        c->repeatMode = AppController::RepeatMode::Off;
        c->shuffle = false;
    }
};

QTEST_MAIN(TestPlayerBar)
#include "tst_playerbar.moc"
