/*
 * Drives the real main window with synthetic keys and clicks, then reads the outcome from the
 * controller and from QML items found by object name. One controller serves the whole run: init()
 * puts its library, flags and search back and builds a new window before a test, and cleanup()
 * stops playback and clears what was playing after it. Controller fields set by hand reach the
 * window through notify(). Effects that come later are polled with the QTRY macros or awaited,
 * while a plain QCOMPARE means the effect must already be there. Some cases check graphics
 * preloading and renderer choice without touching the window.
 */
#include "firstinput.h"
#include "platform/graphicspreload.h"
#include "platform/preferences.h"
#include "platform/rendererchoice.h"
#include "platform/windowgeometry.h"
#include "shellwindow.h"
#include "support/await.h"
#include "support/controllerharness.h"
#include "support/localhttpserver.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QResource>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <ctime>
#include <functional>
#include <memory>

namespace {

// Each field follows from the number, so a test can foretell it: made(45) is "t-45" by "Artist 5"
// (45 % 40) on "Album 45", a FLAC because 45 divides by 3, and 165 s long (120 + 45). Lengths stay
// between 120 and 319 s for numbers from 0 up. The "t-" ids can't clash with the demo tracks'
// "demo-" ids.
Track made(int i, bool liked = false, bool local = false) {
    Track::Fields f;
    f.id = QStringLiteral("t-%1").arg(i);
    f.title = QStringLiteral("Song %1").arg(i);
    f.artist = QStringLiteral("Artist %1").arg(i % 40);
    f.album = QStringLiteral("Album %1").arg(i % 90);
    f.format = i % 3 == 0 ? QStringLiteral("FLAC") : QStringLiteral("MP3");
    f.durationSeconds = 120 + i % 200;
    f.liked = liked;
    // A path is enough for the track to be listed among the downloads, whether or not there is a
    // file. The scroll test needs this, as its 600 tracks must fill Downloads as well as the
    // library.
    if (local)
        f.localPath = QStringLiteral("/nowhere/t-%1.mp3").arg(i);
    return Track(std::move(f));
}

// The demo tracks followed by made ones, up to `count` tracks in all.
QList<Track> library(const QList<Track>& demo, int count, bool liked = false, bool local = false) {
    // Numbering goes on from the size of the demo list, so with six demo tracks the first made one
    // is "t-6" and a made track's number is also its index. A count no larger than the demo list
    // gives that list back whole, never cut short.
    QList<Track> all = demo;
    for (int i = int(all.size()); i < count; ++i)
        all.append(made(i, liked, local));
    return all;
}

// Keeps order and repeats, so comparing two results also compares the order of the tracks.
QStringList ids(const QList<Track>& tracks) {
    QStringList out;
    for (const Track& t : tracks)
        out << t.id();
    return out;
}

} // namespace

// The real main window over a real controller in demo mode, with real
// libmpv on the null output, driven by key presses and mouse clicks.
class TestShell : public QObject {
    Q_OBJECT

    ControllerHarness m_harness;
    // Points at the controller that m_harness holds; nothing here deletes it. It is set once in
    // initTestCase() and stays the same object for all tests, so whatever a test changes in it
    // lasts until init(), cleanup() or the test itself puts it back.
    AppController* c = nullptr;
    // Copies of the library and the mixes taken before the first test. init() assigns them back,
    // which undoes likes, made tracks and renamed mixes left by the test before.
    QList<Track> m_demoTracks;
    QList<Mix> m_demoMixes;
    // Made anew for each test in init(). A test may drop or replace it before its end, as the
    // geometry and keyboard screenshot tests do; the reset in cleanup() then finds it empty or
    // frees the newer one.
    std::unique_ptr<ShellWindow> w;

    // Gives an empty string while nothing is loaded, so a QTRY_COMPARE can poll it from before the
    // first track arrives without touching an empty `current`.
    QString currentId() const { return c->current ? c->current->id() : QString(); }
    QQuickItem* item(const char* name) const { return w->item(QString::fromLatin1(name)); }

    // The entries of a sidebar (the one beside the content, or the drawer's).
    QList<QQuickItem*> navItems(const char* sidebar = "sidebar") const {
        // Both sidebars name their entries "navItem", so the search starts from one sidebar's
        // item. Starting from the window would mix the drawer's entries with the others.
        return w->items(QStringLiteral("navItem"), item(sidebar));
    }
    // The result is null when the sidebar has no entry for the section, which is the case for
    // Section::Mix: mixes have "mixEntry" items of their own.
    QQuickItem* navItem(Section::Value section, const char* sidebar = "sidebar") const {
        for (QQuickItem* i : navItems(sidebar))
            if (i->property("section").toInt() == section)
                return i;
        return nullptr;
    }
    // Matches the name on show, not the mix's id, and looks only in the sidebar beside the
    // content. It is null until the entry has been made, so a test that has just added a mix polls
    // this before clicking.
    QQuickItem* mixEntry(const QString& name) const {
        for (QQuickItem* i : w->items(QStringLiteral("mixEntry"), item("sidebar")))
            if (i->property("name").toString() == name)
                return i;
        return nullptr;
    }
    // Leaves out hidden rows and those marked as pooled, which the list holds for reuse and which
    // show no track of their own. Counting them would break the checks for exactly six or ten
    // rows. Tests index into the result as list order: rows().at(2) is taken to be "demo-2" in a
    // full demo library.
    QList<QQuickItem*> rows() const {
        QList<QQuickItem*> out;
        for (QQuickItem* row : w->items(QStringLiteral("trackRow"), w->page()))
            if (row->isVisible() && !row->property("pooled").toBool())
                out << row;
        return out;
    }
    // The function is written in QML, whose untyped parameters are QVariant to the meta-object
    // system; passing a QString argument type would not match it. The call's own result is
    // dropped, so a test learns that it worked from the section or the page that follows.
    void openMix(const QString& id) {
        QMetaObject::invokeMethod(w->shell(), "openMix", Q_ARG(QVariant, id));
    }

private Q_SLOTS:
    // Runs once, before the first init(). The lists must be copied here, while they are still as
    // the controller loaded them. The size check guards numbers written out in many tests: six
    // rows, "6 треков", and ids up to "demo-5".
    void initTestCase() {
        c = &m_harness.start();
        // Time moves only when a test moves it.
        c->ticker.stop();
        m_demoTracks = c->tracks;
        m_demoMixes = c->mixes;
        QCOMPARE(m_demoTracks.size(), 6);
    }

    // Runs before each test and before each row of its data. The controller is put in order first,
    // so the new window reads a clean state from the start. `ready`, `volume`, `server` and
    // `token` are not among the fields reset here, so a test that changes one of them has to put
    // it back itself.
    void init() {
        c->tracks = m_demoTracks;
        c->mixes = m_demoMixes;
        c->demo = true;
        c->online = false;
        c->busy = false;
        c->username = AppController::defaultUsername();
        c->search(QString());
        c->notice(QString());
        w = std::make_unique<ShellWindow>(*c);
        // The page may come after the window, so it is waited for. From here on a test can use
        // w->page() at once and can count on starting from Home.
        QTRY_VERIFY(w->page());
        QCOMPARE(w->section(), Section::Home);
    }

    void cleanup() {
        // Play requests still on their way would land in the next test.
        QTRY_VERIFY(c->playChain.isFinished());
        // The window goes before the fields are cleared. They are cleared without notify(), and
        // with no window left nothing can show them half cleared. The player's stop is also waited
        // for first, so that playback has ended when position and queue are emptied.
        w.reset();
        await(c->audio->stop());
        c->current.reset();
        c->queue.clear();
        c->eventId.reset();
        c->listened = 0;
        c->playing = false;
        c->buffering = false;
        c->position = 0;
    }

    void theWindowOpensWhereItWasLeft_data() {
        QTest::addColumn<QRect>("normal");
        QTest::addColumn<bool>("maximized");
        QTest::newRow("moved and resized") << QRect(100, 60, 1000, 650) << false;
        QTest::newRow("maximised") << QRect(100, 60, 1000, 650) << true;
    }

    // The place is the program's, in its preferences; the next window is
    // made with it as main() makes it.
    void theWindowOpensWhereItWasLeft() {
        QFETCH(QRect, normal);
        QFETCH(bool, maximized);
        // A file of its own beside the harness's preferences keeps the controller's settings out
        // of this test. It is removed first because the second data row would otherwise find the
        // place saved by the first, and the next check wants load() to return nothing.
        const QString file = m_harness.preferencesFile() + QStringLiteral(".window");
        QFile::remove(file);
        Preferences preferences(file);
        QVERIFY(!WindowGeometry::load(preferences));
        QQuickWindow* first = w->window();
        first->setGeometry(normal);
        // The window system may apply a geometry some time after it is asked for. Without the
        // wait, the place taken on the next line could still hold the old one.
        QTRY_COMPARE(first->geometry(), normal);
        WindowGeometry place = WindowGeometry::of(*first, {});
        if (maximized) {
            first->showMaximized();
            QTRY_VERIFY(first->windowStates().testFlag(Qt::WindowMaximized));
            // The place taken before maximising is passed in, because a maximised window's own
            // geometry is that of the screen. The normal rectangle, 100,60 at 1000 by 650, has to
            // survive this second reading and come back from the file together with maximized =
            // true.
            place = WindowGeometry::of(*first, place);
        }
        place.save(preferences);
        w.reset();

        const std::optional<WindowGeometry> saved = WindowGeometry::load(preferences);
        QVERIFY(saved);
        QCOMPARE(saved->normal, normal);
        QCOMPARE(saved->maximized, maximized);
        // This second window is made with a bare engine and not through ShellWindow, so the
        // controller is bound by hand before the QML is loaded and unbound at the end of the test.
        controllerProvider::bind(c);
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        // Initial properties only count if they are set before load(), as the root object is
        // created with them. applyState() is the other half: it needs the finished window and so
        // comes after.
        engine.setInitialProperties(saved->windowProperties());
        engine.load(QUrl(QStringLiteral("qrc:/Tavune/TavuneApp.qml")));
        QVERIFY(!engine.rootObjects().isEmpty());
        auto* again = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        saved->applyState(*again);
        QVERIFY(QTest::qWaitForWindowExposed(again));
        if (maximized) {
            QTRY_VERIFY(again->windowStates().testFlag(Qt::WindowMaximized));
        } else {
            QCOMPARE(again->geometry(), normal);
            QVERIFY(!again->windowStates().testFlag(Qt::WindowMaximized));
        }
        // Maximised and back, it goes to the saved place.
        again->showNormal();
        QTRY_COMPARE(again->geometry(), normal);
        controllerProvider::unbind();
    }

    void theFontsTravelWithTheProgram() {
        for (const char* name : {"Manrope-Regular", "Manrope-Medium", "Manrope-SemiBold",
                                 "Manrope-Bold", "Manrope-ExtraBold", "MaterialIcons-Regular"})
            QVERIFY2(QFile::exists(QStringLiteral(":/fonts/%1.ttf").arg(QLatin1String(name))),
                     name);
        QCOMPARE(QGuiApplication::font().family(), QStringLiteral("Manrope"));
        // Read in place from the program, and found by the font engine.
        QCOMPARE(QResource(QStringLiteral(":/fonts/Manrope-Regular.ttf")).compressionAlgorithm(),
                 QResource::NoCompression);
        // QFont::family() above returns the name that was asked for, even if no such font exists.
        // QFontInfo returns the family that was really matched, so only this check fails when the
        // font could not be used.
        QCOMPARE(QFontInfo(QGuiApplication::font()).family(), QStringLiteral("Manrope"));
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Material Icons")));
        QCOMPARE(w->window()->property("title").toString(), QStringLiteral("Tavune"));
    }

    void onlyAPersonsFirstInputCounts() {
        int calls = 0;
        new FirstInput(w->window(), [&calls] { ++calls; });
        // The window shown, exposed, resized and drawn: nobody has used it.
        w->resize(1000, 700);
        w->settle();
        // An event the program sends itself is not a person's.
        QKeyEvent synthetic(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
        QCoreApplication::sendEvent(w->window(), &synthetic);
        QCOMPARE(calls, 0);

        // QTest hands window events in through the platform interface, so they arrive as
        // spontaneous, the way real input does. The Shift press above was given straight to the
        // window with sendEvent() and is not spontaneous, which is what sets the two apart here.
        QTest::mouseMove(w->window(), QPoint(400, 300));
        QCOMPARE(calls, 1);
        QTest::mouseMove(w->window(), QPoint(420, 310));
        QTest::keyClick(w->window(), Qt::Key_Shift);
        QCOMPARE(calls, 1);

        // Each kind of input is a first one.
        const auto firstOf = [this](const std::function<void(QQuickWindow*)>& give) {
            int n = 0;
            auto* watcher = new FirstInput(w->window(), [&n] { ++n; });
            give(w->window());
            delete watcher;
            return n;
        };
        QCOMPARE(firstOf([](QQuickWindow* win) { QTest::keyClick(win, Qt::Key_Shift); }), 1);
        QCOMPARE(firstOf([](QQuickWindow* win) {
                     // The press alone is the first input. The release that follows must not count
                     // again, so the expected total for the pair is 1.
                     QTest::mousePress(win, Qt::RightButton, {}, QPoint(5, 5));
                     QTest::mouseRelease(win, Qt::RightButton, {}, QPoint(5, 5));
                 }),
                 1);
    }

    // The plugins loaded ahead of the views are the very files the views
    // load (the window of these tests has loaded them through the same
    // paths, so loading them again only counts them), each found through its
    // module's qmldir; off an X11 display nothing starts.
    void graphicsPreloadKnowsTheViewsPlugins() {
        const QString imports = QLibraryInfo::path(QLibraryInfo::QmlImportsPath);
        const QStringList files =
            GraphicsPreload::pluginFiles(imports, GraphicsPreload::kViewModules);
        // A module whose plugin can't be found is left out of the list without an error, as
        // graphicsPreloadReadsQmldirFiles() shows. Comparing the sizes is what reveals a module
        // that Qt has moved or renamed.
        QCOMPARE(files.size(), GraphicsPreload::kViewModules.size());
        // Loaders for the same file share one library, so a new QPluginLoader that has loaded
        // nothing itself still reports isLoaded() when the window's engine loaded that file. A
        // different path to the plugin would make this false.
        for (const QString& file : files)
            QVERIFY2(QPluginLoader(file).isLoaded(), qPrintable(file));
        QVERIFY(!GraphicsPreload::start());
    }

    // Only a window drawn with OpenGL through GLX on X11 has a driver to
    // load ahead: not another platform, EGL, the software renderer or
    // another graphics interface.
    void graphicsPreloadOnlyForGlx_data() {
        // An empty variable name means that none is set for the row and the platform alone
        // decides. The "asked for" rows set a variable to a value that still leads to OpenGL
        // through GLX: naming a choice must not by itself turn the answer to false.
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("glx");
        QTest::newRow("X11") << "xcb" << QByteArray() << QByteArray() << true;
        QTest::newRow("Wayland") << "wayland" << QByteArray() << QByteArray() << false;
        QTest::newRow("offscreen") << "offscreen" << QByteArray() << QByteArray() << false;
        QTest::newRow("GLX asked for")
            << "xcb" << QByteArray("QT_XCB_GL_INTEGRATION") << QByteArray("xcb_glx") << true;
        QTest::newRow("EGL") << "xcb" << QByteArray("QT_XCB_GL_INTEGRATION")
                             << QByteArray("xcb_egl") << false;
        QTest::newRow("software") << "xcb" << QByteArray("QT_QUICK_BACKEND")
                                  << QByteArray("software") << false;
        QTest::newRow("software, older name")
            << "xcb" << QByteArray("QMLSCENE_DEVICE") << QByteArray("softwarecontext") << false;
        QTest::newRow("RHI asked for")
            << "xcb" << QByteArray("QT_QUICK_BACKEND") << QByteArray("rhi") << true;
        QTest::newRow("OpenGL asked for")
            << "xcb" << QByteArray("QSG_RHI_BACKEND") << QByteArray("opengl") << true;
        QTest::newRow("Vulkan") << "xcb" << QByteArray("QSG_RHI_BACKEND") << QByteArray("vulkan")
                                << false;
    }

    void graphicsPreloadOnlyForGlx() {
        QFETCH(QString, platform);
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(bool, glx);
        if (!variable.isEmpty())
            qputenv(variable.constData(), value);
        // The answer is kept in a local and the variable removed before the comparison. A failing
        // QCOMPARE returns from the test at once, and the variable would then still be set for the
        // rows and tests after it.
        const bool drawsThroughGlx = GraphicsPreload::drawsThroughGlx(platform);
        if (!variable.isEmpty())
            qunsetenv(variable.constData());
        QCOMPARE(drawsThroughGlx, glx);
    }

    // The window is drawn in software wherever OpenGL would be drawn by the
    // processor; a GPU draws with OpenGL. The driver's kept answer counts
    // only for the devices it was given for; a person's choice wins.
    void rendererChoice_data() {
        QTest::addColumn<QByteArray>("forced");
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<bool>("qtChosen");
        QTest::addColumn<QByteArray>("libglAlwaysSoftware");
        QTest::addColumn<QByteArray>("galliumDriver");
        QTest::addColumn<QString>("devices");
        QTest::addColumn<QString>("keptDevices");
        // Text and not a bool, since there are three cases: empty for no answer kept, "true" for a
        // driver that drew with the GPU, and "false" for one that drew in software.
        QTest::addColumn<QString>("keptAccelerated");
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("askDriver");
        const int qt = int(renderer::Choice::Qt);
        const int software = int(renderer::Choice::Software);
        const int gl = int(renderer::Choice::OpenGL);
        // The two device texts differ only in their last number. This is enough for an answer kept
        // for one not to count for the other, so the whole text has to be compared and not just
        // the device's name.
        const QString gpu = QStringLiteral("renderD128:i915:0x8086:0x9a49 1700000000000");
        const QString updated = QStringLiteral("renderD128:i915:0x8086:0x9a49 1800000000000");
        QTest::newRow("no GPU device")
            << QByteArray() << QString() << false << QByteArray() << QByteArray() << QString()
            << QString() << QString() << software << false;
        // With a GPU device and no answer kept, OpenGL is chosen for now and the driver is to be
        // asked. Once an answer is there for the same devices, as in the next two rows, it decides
        // and askDriver is false.
        QTest::newRow("GPU device, first start")
            << QByteArray() << QString() << false << QByteArray() << QByteArray() << gpu
            << QString() << QString() << gl << true;
        QTest::newRow("GPU device, driver drew with the GPU")
            << QByteArray() << QString() << false << QByteArray() << QByteArray() << gpu << gpu
            << "true" << gl << false;
        QTest::newRow("GPU device, driver drew in software")
            << QByteArray() << QString() << false << QByteArray() << QByteArray() << gpu << gpu
            << "false" << software << false;
        // The kept answer says "false", which would mean software if it were believed. It was
        // given for `gpu` while the machine now reports `updated`, so it is passed over and the
        // case ends like a first start: OpenGL, and ask.
        QTest::newRow("answer kept for other devices")
            << QByteArray() << QString() << false << QByteArray() << QByteArray() << updated << gpu
            << "false" << gl << true;
        QTest::newRow("LIBGL_ALWAYS_SOFTWARE")
            << QByteArray() << QString() << false << QByteArray("1") << QByteArray() << gpu << gpu
            << "true" << software << false;
        // The variable being set is not enough: "0" leaves the kept answer in force, while "1" in
        // the row above overrides the same kept "true" and gives software.
        QTest::newRow("LIBGL_ALWAYS_SOFTWARE=0")
            << QByteArray() << QString() << false << QByteArray("0") << QByteArray() << gpu << gpu
            << "true" << gl << false;
        QTest::newRow("GALLIUM_DRIVER=llvmpipe")
            << QByteArray() << QString() << false << QByteArray() << QByteArray("llvmpipe") << gpu
            << QString() << QString() << software << false;
        QTest::newRow("GALLIUM_DRIVER=softpipe")
            << QByteArray() << QString() << false << QByteArray() << QByteArray("softpipe") << gpu
            << QString() << QString() << software << false;
        // Only the drivers that draw on the processor settle the matter. Any other name, iris
        // here, changes nothing, and with no answer kept the driver is still to be asked.
        QTest::newRow("GALLIUM_DRIVER=iris")
            << QByteArray() << QString() << false << QByteArray() << QByteArray("iris") << gpu
            << QString() << QString() << gl << true;
        // When Qt's own variables have chosen, the decision is left to Qt, even though a machine
        // without a GPU device would otherwise get software as in the first row.
        QTest::newRow("Qt's own variables")
            << QByteArray() << QString() << true << QByteArray() << QByteArray() << QString()
            << QString() << QString() << qt << false;
        // Everything else in this row speaks against OpenGL: Qt's variables are set,
        // LIBGL_ALWAYS_SOFTWARE is 1 and there is no device. The forced word still wins, and the
        // driver is not asked.
        QTest::newRow("forced OpenGL without a GPU")
            << QByteArray("opengl") << QString() << true << QByteArray("1") << QByteArray()
            << QString() << QString() << QString() << gl << false;
        QTest::newRow("forced software on a GPU")
            << QByteArray("software") << QStringLiteral("opengl") << false << QByteArray()
            << QByteArray() << gpu << gpu << "true" << software << false;
        // A word that is not known is passed over instead of failing. The decision then goes on to
        // the kept "true" and gives OpenGL without asking.
        QTest::newRow("unknown word forced")
            << QByteArray("vulkan") << QString() << false << QByteArray() << QByteArray() << gpu
            << gpu << "true" << gl << false;
        QTest::newRow("setting: software")
            << QByteArray() << QStringLiteral("software") << false << QByteArray() << QByteArray()
            << gpu << gpu << "true" << software << false;
        QTest::newRow("setting: OpenGL")
            << QByteArray() << QStringLiteral("opengl") << true << QByteArray() << QByteArray()
            << QString() << QString() << QString() << gl << false;
    }

    void rendererChoice() {
        QFETCH(QByteArray, forced);
        QFETCH(QString, preferred);
        QFETCH(bool, qtChosen);
        QFETCH(QByteArray, libglAlwaysSoftware);
        QFETCH(QByteArray, galliumDriver);
        QFETCH(QString, devices);
        QFETCH(QString, keptDevices);
        QFETCH(QString, keptAccelerated);
        QFETCH(int, choice);
        QFETCH(bool, askDriver);
        renderer::Facts facts;
        facts.forced = forced;
        facts.preferred = preferred;
        facts.qtChosen = qtChosen;
        facts.libglAlwaysSoftware = libglAlwaysSoftware;
        facts.galliumDriver = galliumDriver;
        facts.devices = devices;
        // Derived from the text, so a row can't claim a GPU device and list none.
        facts.gpuDevice = !devices.isEmpty();
        facts.keptDevices = keptDevices;
        // An empty text leaves the optional unset. That differs from holding false: unset makes a
        // first start that asks the driver, false chooses software and asks nothing.
        if (!keptAccelerated.isEmpty())
            facts.keptAccelerated = keptAccelerated == u"true";
        const renderer::Decision decision = renderer::decide(facts);
        QCOMPARE(int(decision.choice), choice);
        QCOMPARE(decision.askDriver, askDriver);
    }

    // The answer is kept with the devices it was given for, and read back.
    void rendererKeepsTheDriversAnswer() {
        QTemporaryDir dir;
        Preferences preferences(dir.filePath(QStringLiteral("preferences.ini")));
        renderer::keep(preferences, QStringLiteral("renderD128:virtio_gpu 17"), false);
        const renderer::Facts facts = renderer::gather(preferences);
        QCOMPARE(facts.keptDevices, QStringLiteral("renderD128:virtio_gpu 17"));
        // Compared as an optional, so that a kept "no" has to come back as an answer. A missing
        // value would not equal it, though both are false when tested loosely.
        QCOMPARE(facts.keptAccelerated, std::optional<bool>(false));
    }

    void graphicsPreloadReadsQmldirFiles() {
        // The forms of a qmldir's plugin line, a module without a qmldir and
        // a plugin whose file is missing.
        QTemporaryDir root;
        // Creates the folders on the way to the file. The QFile is closed when the lambda ends, so
        // the text is on disk before pluginFiles() reads it. A failing QVERIFY marks the test as
        // failed but leaves only the lambda, not the test.
        const auto write = [&root](const QString& path, const QByteArray& text) {
            QDir().mkpath(QFileInfo(root.filePath(path)).path());
            QFile file(root.filePath(path));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        };
        write(QStringLiteral("A/qmldir"), "module A\noptional plugin a\ntypeinfo a.qmltypes\n");
        write(QStringLiteral("A/liba.so"), "");
        // The third word is the folder of the plugin relative to the module, so this one is
        // expected in B/C/lib. The repeated spaces make sure that the line is split on runs of
        // blanks.
        write(QStringLiteral("B/C/qmldir"), "module B.C\nplugin  c   lib\n");
        write(QStringLiteral("B/C/lib/libc.so"), "");
        // No libd.so is written for D, and E has no folder at all. Both are left out of the
        // result, while A and B/C keep the order in which they were asked for.
        write(QStringLiteral("D/qmldir"), "module D\nplugin d\n");
        QCOMPARE(
            GraphicsPreload::pluginFiles(root.path(), {QStringLiteral("A"), QStringLiteral("B/C"),
                                                       QStringLiteral("D"), QStringLiteral("E")}),
            QStringList({root.filePath(QStringLiteral("A/liba.so")),
                         root.filePath(QStringLiteral("B/C/lib/libc.so"))}));
    }

    // ---- layout

    void layoutFollowsTheWindowWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        // 900 and 899 stand on either side of the limit, so a comparison with > in place of >=
        // would fail on the first row. The other two widths lie well within each layout.
        QTest::newRow("900 is wide") << 900 << true;
        QTest::newRow("899 is narrow") << 899 << false;
        QTest::newRow("1280 is wide") << 1280 << true;
        QTest::newRow("700 is narrow") << 700 << false;
    }

    void layoutFollowsTheWindowWidth() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        w->resize(width, 800);
        QCOMPARE(w->shell()->property("wide").toBool(), wide);
        // The two forms of navigation exclude each other: the sidebar and the status pill belong
        // to the wide layout, the menu button and the bottom bar to the narrow one. At any width
        // exactly one pair is on show.
        QCOMPARE(item("sidebar")->isVisible(), wide);
        QCOMPARE(item("statusPill")->isVisible(), wide);
        QCOMPARE(item("menuButton")->isVisible(), !wide);
        QCOMPARE(item("bottomNav")->isVisible(), !wide);
        if (!wide)
            QCOMPARE(item("bottomNav")->height(), 62.0);
        QCOMPARE(item("sidebar")->width(), wide ? 218.0 : item("sidebar")->width());
        // The page keeps the layout's padding: 32 beside a wide page, 20 beside a narrow one.
        QCOMPARE(w->shell()->property("pagePadding").toReal(), wide ? 32.0 : 20.0);
    }

    void theMenuButtonOpensTheDrawerAndItsChoiceClosesIt() {
        w->resize(700, 900);
        w->click(item("menuButton"));
        // A drawer is a popup, which is a QObject but not an item, so it is looked up among the
        // window's child objects and not with item().
        QObject* drawer = w->window()->findChild<QObject*>(QStringLiteral("drawer"));
        QVERIFY(drawer);
        // `opened` turns true only when the opening animation has ended. A click sent sooner would
        // aim at an entry that is still moving. In the same way `visible` turns false only after
        // the closing one, so that is what the end of the test waits for.
        QTRY_VERIFY(drawer->property("opened").toBool());
        w->click(navItem(Section::Statistics, "drawerSidebar"));
        QTRY_COMPARE(w->section(), Section::Statistics);
        QTRY_VERIFY(!drawer->property("visible").toBool());
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Музыка в цифрах"));
    }

    // ---- search field

    void typingTheFirstLetterOnHomeOpensTheSearch() {
        QVERIFY(w->focusSearch());
        QTest::keyClick(w->window(), 'l');
        QTRY_COMPARE(w->section(), Section::Library);
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Поиск"));
        QCOMPARE(c->query, QStringLiteral("l"));

        // The subtitle counts the whole library, not what the search leaves.
        w->type(QStringLiteral("ow o"));
        QTRY_COMPARE(c->visibleTracks()->count(), 1);
        QCOMPARE(w->pageSubtitle(), QStringLiteral("6 треков • твоя личная библиотека"));

        // The field holds "low o", the first letter and the four typed after it, so five presses
        // empty it. Emptying the query brings back the library's own title and all its rows, but
        // not Home, where the typing began.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(w->window(), Qt::Key_Backspace);
        QTRY_COMPARE(c->query, QString());
        QCOMPARE(w->section(), Section::Library);
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Моя музыка"));
        QTRY_COMPARE(int(rows().size()), 6);
    }

    void typingInAnotherSectionOpensTheLibrary_data() {
        QTest::addColumn<Section::Value>("from");
        QTest::newRow("favourites") << Section::Favourites;
        QTest::newRow("downloads") << Section::Downloads;
        QTest::newRow("a mix") << Section::Mix;
        QTest::newRow("the library itself") << Section::Library;
    }

    void typingInAnotherSectionOpensTheLibrary() {
        QFETCH(Section::Value, from);
        if (from == Section::Mix)
            openMix(QStringLiteral("demo-night"));
        else
            w->setSection(from);
        QTRY_COMPARE(w->section(), from);
        // The library, the favourites, the downloads and a mix are all shown by a page named
        // "libraryPage". The name alone therefore can't tell whether the page was replaced, which
        // is what `before` is for.
        QTRY_VERIFY(w->page() && w->page()->objectName() == QStringLiteral("libraryPage"));
        QTRY_VERIFY(w->pageTitle() != QString());
        // A QPointer turns null when its page is destroyed. Comparing plain addresses could
        // mislead, as a new page may be given the memory of the old one.
        const QPointer<QQuickItem> before = w->page();

        QVERIFY(w->focusSearch());
        QTest::keyClick(w->window(), 'a');
        QTRY_COMPARE(w->section(), Section::Library);
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Поиск"));
        if (from == Section::Library) {
            // The shown section is not navigated to again: the page stays.
            QVERIFY(before);
            QCOMPARE(w->page(), before.data());
        } else {
            QTRY_VERIFY(before.isNull());
        }
    }

    void clearButtonEmptiesTheSearchAndKeepsTheSection() {
        QVERIFY(w->focusSearch());
        w->type(QStringLiteral("glass"));
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Поиск"));
        QQuickItem* clear = item("clearSearchButton");
        QVERIFY(clear->isVisible());
        w->click(clear);
        // The click has to empty both the controller's query and the text in the field; if only
        // one of them were cleared, the two would disagree from then on. The section stays
        // Library, although the typing that opened it began on Home.
        QTRY_COMPARE(c->query, QString());
        QCOMPARE(item("searchField")->property("text").toString(), QString());
        QVERIFY(!clear->isVisible());
        QCOMPARE(w->section(), Section::Library);
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Моя музыка"));
    }

    // ---- keyboard shortcuts

    void spaceTogglesPlaybackExceptInTheSearchField_data() {
        QTest::addColumn<bool>("inSearchField");
        QTest::addColumn<bool>("toggles");
        QTest::newRow("in the search field") << true << false;
        QTest::newRow("in the main view") << false << true;
    }

    void spaceTogglesPlaybackExceptInTheSearchField() {
        QFETCH(bool, inSearchField);
        QFETCH(bool, toggles);
        QQuickItem* field = item("searchField");
        if (inSearchField)
            QVERIFY(w->focusSearch());
        else
            QCOMPARE(w->window()->activeFocusItem(), w->shell());

        // Each play request raises playSerial by one the moment it is made, long before a track is
        // loaded. Comparing it around a key press tells at once whether the key acted, including
        // the case where nothing may happen and there would be nothing to wait for. Other shortcut
        // tests rely on this too.
        const int serial = c->playSerial;
        QTest::keyClick(w->window(), Qt::Key_Space);
        // togglePlay with nothing loaded asks for the first track at once.
        QCOMPARE(c->playSerial, serial + (toggles ? 1 : 0));
        // In the field the space is an ordinary character and ends up in the text. Outside it the
        // field must stay empty, so one press never both types and plays.
        QCOMPARE(field->property("text").toString(),
                 inSearchField ? QStringLiteral(" ") : QString());
        if (toggles)
            QTRY_COMPARE(currentId(), QStringLiteral("demo-0"));
        else
            QVERIFY(!c->current);
    }

    void trackShortcutsActFromTheSearchField_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("expected");
        const int ctrl = int(Qt::ControlModifier);
        QTest::newRow("Ctrl+Right plays the next track") << int(Qt::Key_Right) << ctrl << "demo-3";
        QTest::newRow("Ctrl+Left plays the previous track")
            << int(Qt::Key_Left) << ctrl << "demo-1";
        // Exactly the modifiers shown, no more.
        QTest::newRow("Ctrl+Shift+Right is no shortcut")
            << int(Qt::Key_Right) << int(Qt::ControlModifier | Qt::ShiftModifier) << "demo-2";
        QTest::newRow("Alt+Right is no shortcut")
            << int(Qt::Key_Right) << int(Qt::AltModifier) << "demo-2";
        QTest::newRow("Shift+Space is no shortcut")
            << int(Qt::Key_Space) << int(Qt::ShiftModifier) << "demo-2";
    }

    void trackShortcutsActFromTheSearchField() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, expected);
        // The third track of the whole list is played first so that it has neighbours on both
        // sides, "demo-1" and "demo-3". A row that expects "demo-2", the track already playing,
        // therefore means that the keys did nothing.
        await(c->playTrack(c->tracks[2], c->tracks));
        QCOMPARE(currentId(), QStringLiteral("demo-2"));
        QQuickItem* field = w->focusSearch();
        QVERIFY(field);
        w->type(QStringLiteral("ab"));
        const int serial = c->playSerial;
        QTest::keyClick(w->window(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // A play request takes its number at once; none means no shortcut acted.
        QCOMPARE(c->playSerial, serial + (expected == QStringLiteral("demo-2") ? 0 : 1));
        QTRY_COMPARE(currentId(), expected);
        QVERIFY(field->hasActiveFocus());
        // The Shift+Space row is left out because that key goes on to the field as typing. For the
        // arrow keys the text must be as it was.
        if (key != Qt::Key_Space)
            QCOMPARE(field->property("text").toString(), QStringLiteral("ab"));
    }

    void aHeldKeyRepeatsItsAction() {
        await(c->playTrack(c->tracks[0], c->tracks));
        const int serial = c->playSerial;
        // The first press is a fresh one and the next two carry the auto-repeat flag, with no
        // release between them, as a held key sends them. The events are built by hand because
        // keyClick() sends a release after each press and can't set that flag.
        for (bool repeat : {false, true, true}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::ControlModifier, QString(),
                            repeat);
            QCoreApplication::sendEvent(w->window(), &press);
        }
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::ControlModifier);
        QCoreApplication::sendEvent(w->window(), &release);
        // All three presses make a request, yet the track that ends up playing is "demo-1" and not
        // "demo-3". Each request asks for the one after the current track, which is still "demo-0"
        // while the earlier requests are on their way.
        QCOMPARE(c->playSerial, serial + 3);
        // Only the newest of the quick requests plays.
        QTRY_COMPARE(currentId(), QStringLiteral("demo-1"));
    }

    void shortcutsActInTheDrawerButNotInADialog() {
        w->resize(700, 900);
        w->click(item("menuButton"));
        QObject* drawer = w->window()->findChild<QObject*>(QStringLiteral("drawer"));
        QTRY_VERIFY(drawer->property("opened").toBool());
        // The keyboard has moved into the drawer. Without this check the Space below might simply
        // reach the shell, and the test would say nothing about the drawer.
        QTRY_VERIFY(w->window()->activeFocusItem() != w->shell());
        int serial = c->playSerial;
        QTest::keyClick(w->window(), Qt::Key_Space);
        QCOMPARE(c->playSerial, serial + 1);
        QTRY_COMPARE(currentId(), QStringLiteral("demo-0"));
        QMetaObject::invokeMethod(drawer, "close");
        QTRY_VERIFY(!drawer->property("visible").toBool());

        // The dialog is made from text in the window's own engine, with the shell as its parent so
        // that it opens over this window. The unique_ptr owns it and removes it at the end of the
        // test.
        QQmlComponent component(&w->engine());
        component.setData("import QtQuick.Controls\n"
                          "Dialog { modal: true; focus: true; title: 'Диалог';"
                          " standardButtons: Dialog.Ok }",
                          QUrl());
        std::unique_ptr<QObject> dialog(component.createWithInitialProperties(
            {{QStringLiteral("parent"), QVariant::fromValue(w->shell())}}));
        QVERIFY2(dialog, qPrintable(component.errorString()));
        QMetaObject::invokeMethod(dialog.get(), "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTRY_VERIFY(w->window()->activeFocusItem() != w->shell());
        // Both the track and the serial are noted before the keys are sent: the serial shows at
        // once that no request was made, the id that the track was not changed.
        const QString playing = currentId();
        serial = c->playSerial;
        QTest::keyClick(w->window(), Qt::Key_Right, Qt::ControlModifier);
        QTest::keyClick(w->window(), Qt::Key_Space);
        QCOMPARE(c->playSerial, serial);
        QCOMPARE(currentId(), playing);

        QMetaObject::invokeMethod(dialog.get(), "close");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // The keyboard is given back to the shell by hand, so this part checks only that the
        // shortcuts act again once the dialog is gone, and not where closing it leaves the focus.
        w->shell()->forceActiveFocus();
        QTest::keyClick(w->window(), Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(c->playSerial, serial + 1);
        QTRY_COMPARE(currentId(), QStringLiteral("demo-1"));
    }

    void escapeLeavesTheSearchFieldWithItsText() {
        QQuickItem* field = w->focusSearch();
        QVERIFY(field);
        w->type(QStringLiteral("ab"));
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Поиск"));
        QTest::keyClick(w->window(), Qt::Key_Escape);
        QVERIFY(!field->hasActiveFocus());
        QCOMPARE(w->window()->activeFocusItem(), w->shell());

        // With the keyboard back at the shell, a letter has nowhere to go: neither the field nor
        // the query may take it. The Space after it acts as play, as its raised serial shows, and
        // also leaves the search and its page alone.
        w->type(QStringLiteral("c"));
        const int serial = c->playSerial;
        QTest::keyClick(w->window(), Qt::Key_Space);
        QCOMPARE(field->property("text").toString(), QStringLiteral("ab"));
        QCOMPARE(c->query, QStringLiteral("ab"));
        QCOMPARE(c->playSerial, serial + 1);
        QCOMPARE(w->section(), Section::Library);
        QCOMPARE(w->pageTitle(), QStringLiteral("Поиск"));
        QTRY_COMPARE(currentId(), QStringLiteral("demo-0"));
    }

    // What a click lands on: a row of the list, a sidebar entry, the page's
    // heading, the player's cover. None is a text field, so the keyboard
    // comes back to the window.
    void aClickOutsideTheSearchFieldTakesTheKeyboardBack_data() {
        QTest::addColumn<QString>("target");
        // Says whether the click itself starts playback. Only the track row does, and what Space
        // has to do afterwards depends on it.
        QTest::addColumn<bool>("plays");
        QTest::newRow("a track row") << "trackRow" << true;
        QTest::newRow("a sidebar entry") << "navItem" << false;
        QTest::newRow("the page heading") << "sectionTitleText" << false;
        QTest::newRow("the player's cover") << "playerCover" << false;
    }

    void aClickOutsideTheSearchFieldTakesTheKeyboardBack() {
        QFETCH(QString, target);
        QFETCH(bool, plays);
        w->setSection(Section::Library);
        QTRY_COMPARE(int(rows().size()), 6);
        QQuickItem* field = w->focusSearch();
        QVERIFY(field);
        w->type(QStringLiteral("o"));
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Поиск"));
        QTRY_VERIFY(!rows().isEmpty());

        // Rows and sidebar entries share their object names with many others, so these two targets
        // come from their own helpers. The heading and the cover are looked up by the name in the
        // data row.
        QQuickItem* clicked = target == QStringLiteral("trackRow")  ? rows().constFirst()
                              : target == QStringLiteral("navItem") ? navItem(Section::Library)
                                                                    : w->item(target, true);
        QVERIFY(clicked);
        w->click(clicked);
        QTRY_VERIFY(!field->hasActiveFocus());
        if (plays)
            QTRY_VERIFY(c->playing);

        // After a click on a row something plays, so Space has to pause it, seen in `playing`
        // going false. After the other clicks nothing is loaded, so Space makes a new play request
        // and raises the serial. The wait just above makes sure that a started track is counted as
        // playing here.
        const bool wasPlaying = c->playing;
        const int serial = c->playSerial;
        QTest::keyClick(w->window(), Qt::Key_Space);
        QCOMPARE(field->property("text").toString(), QStringLiteral("o"));
        QCOMPARE(w->section(), Section::Library);
        if (wasPlaying)
            QTRY_VERIFY(!c->playing);
        else
            QCOMPARE(c->playSerial, serial + 1);
    }

    void aClickInTheSearchFieldKeepsTheKeyboardThere() {
        QQuickItem* field = w->focusSearch();
        QVERIFY(field);
        w->type(QStringLiteral("ab"));
        // The cursor has to be behind the text after the click, since the "c" typed next is
        // expected at the end of "ab".
        w->click(field);
        QVERIFY(field->hasActiveFocus());
        w->type(QStringLiteral("c"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("abc"));
    }

    // From a paused track at 12 s, volume 0.5, not liked; in the search
    // field the text is "ab" with the cursor between the letters. -1: not
    // looked at.
    void playerShortcuts_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("presses");
        QTest::addColumn<bool>("inSearchField");
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("volume");
        QTest::addColumn<bool>("liked");
        QTest::addColumn<QString>("fieldText");
        QTest::addColumn<int>("cursor");
        const int none = int(Qt::NoModifier);
        const int ctrl = int(Qt::ControlModifier);
        const int right = int(Qt::Key_Right);
        const int left = int(Qt::Key_Left);
        const int up = int(Qt::Key_Up);
        const int down = int(Qt::Key_Down);
        const int m = int(Qt::Key_M);
        const int l = int(Qt::Key_L);
        const QString ab = QStringLiteral("ab");
        QTest::newRow("→ seeks 5 s on")
            << right << none << 1 << false << 17.0 << 0.5 << false << QString() << -1;
        QTest::newRow("← seeks 5 s back")
            << left << none << 1 << false << 7.0 << 0.5 << false << QString() << -1;
        // One press changes the volume by 0.05, so 0.5 becomes 0.55. The row for ↓ presses twice
        // and expects 0.4, which also shows that the steps add up.
        QTest::newRow("↑ turns the volume up")
            << up << none << 1 << false << -1.0 << 0.55 << false << QString() << -1;
        QTest::newRow("↓ turns it down")
            << down << none << 2 << false << -1.0 << 0.4 << false << QString() << -1;
        QTest::newRow("M mutes") << m << none << 1 << false << -1.0 << 0.0 << false << QString()
                                 << -1;
        // Muting sets the volume to 0 and the second press has to bring back 0.5, so the earlier
        // level must be remembered somewhere other than in `volume` itself.
        QTest::newRow("M again gives the sound back")
            << m << none << 2 << false << -1.0 << 0.5 << false << QString() << -1;
        QTest::newRow("Ctrl+L likes the playing track")
            << l << ctrl << 1 << false << -1.0 << 0.5 << true << QString() << -1;
        QTest::newRow("Shift+→ is no shortcut") << right << int(Qt::ShiftModifier) << 1 << false
                                                << 12.0 << 0.5 << false << QString() << -1;
        QTest::newRow("L without Ctrl is no shortcut")
            << l << none << 1 << false << -1.0 << 0.5 << false << QString() << -1;
        QTest::newRow("→ in the search field moves its cursor")
            << right << none << 1 << true << -1.0 << 0.5 << false << ab << 2;
        QTest::newRow("← in the search field moves its cursor")
            << left << none << 1 << true << -1.0 << 0.5 << false << ab << 0;
        QTest::newRow("↑ in the search field leaves the volume")
            << up << none << 1 << true << -1.0 << 0.5 << false << ab << -1;
        QTest::newRow("↓ in the search field leaves the volume")
            << down << none << 1 << true << -1.0 << 0.5 << false << ab << -1;
        // The letter goes in at the cursor, between "a" and "b", and moves it from 1 to 2. The
        // volume staying at 0.5 shows that the same press did not mute as well.
        QTest::newRow("M in the search field is a letter")
            << m << none << 1 << true << -1.0 << 0.5 << false << QStringLiteral("amb") << 2;
        QTest::newRow("Ctrl+L acts from the search field")
            << l << ctrl << 1 << true << -1.0 << 0.5 << true << ab << 1;
    }

    void playerShortcuts() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, presses);
        QFETCH(bool, inSearchField);
        QFETCH(double, position);
        QFETCH(double, volume);
        QFETCH(bool, liked);
        QFETCH(QString, fieldText);
        QFETCH(int, cursor);
        const QString id = QStringLiteral("demo-2");
        // The track is looked up by id on each call, so this reads it as the controller holds it
        // now and not as it was before the keys. The check that follows depends on init() having
        // undone the like of an earlier row.
        const auto likedNow = [&] { return c->trackById(id)->liked(); };
        QVERIFY(!likedNow());
        await(c->playTrack(c->tracks[2], c->tracks));
        // A position above zero shows that the file is loaded and running. Only then is it paused,
        // so that the position stands still, and moved to 12 s; a seek by 5 s must afterwards land
        // within 0.2 s of 17 or 7.
        QTRY_VERIFY(c->position > 0); // loaded
        await(c->togglePlay());
        QTRY_VERIFY(!c->playing);
        await(c->seek(12));
        QTRY_VERIFY(std::abs(c->position - 12) < 0.2);
        await(c->setVolume(0.5));
        QQuickItem* field = nullptr;
        if (inSearchField) {
            field = w->focusSearch();
            QVERIFY(field);
            w->type(QStringLiteral("ab"));
            // Puts the cursor between the two letters, so that a move to either side can be seen:
            // → ends at 2 and ← at 0. At an end of the text one of them would change nothing.
            field->setProperty("cursorPosition", 1);
        }

        for (int i = 0; i < presses; ++i)
            QTest::keyClick(w->window(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // QCOMPARE allows doubles a tiny relative difference, so sums such as 0.5 + 0.05 need no
        // rounding here. Volume and like are read at once, whereas the position has to come back
        // from the player and is waited for.
        QCOMPARE(c->volume, volume);
        QCOMPARE(likedNow(), liked);
        if (position >= 0)
            QTRY_VERIFY2(std::abs(c->position - position) < 0.2,
                         qPrintable(QString::number(c->position)));
        if (field) {
            QVERIFY(field->hasActiveFocus());
            QCOMPARE(field->property("text").toString(), fieldText);
            if (cursor >= 0)
                QCOMPARE(field->property("cursorPosition").toInt(), cursor);
        }
        await(c->setVolume(0.75));
    }

    void ctrlFFindsAndCtrlQQuits() {
        w->resize(700, 900);
        QQuickItem* field = item("searchField");
        QVERIFY(!field->hasActiveFocus());
        QTest::keyClick(w->window(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(field->hasActiveFocus());
        w->type(QStringLiteral("ab"));
        // Escape takes the keyboard out of the field but leaves "ab" in it. The second Ctrl+F has
        // to select that text, because the "x" typed next must replace it and not give "abx".
        QTest::keyClick(w->window(), Qt::Key_Escape);
        // Again: the text is there to be typed over.
        QTest::keyClick(w->window(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(field->hasActiveFocus());
        w->type(QStringLiteral("x"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("x"));

        // Quitting ends the event loop as closing the window does; here it
        // is only heard, so the test's own loop runs on.
        QQmlEngine& engine = w->engine();
        // The null receiver and method cut every connection of this signal, so the application
        // does not quit. This has to come before the QSignalSpy is made, as the spy listens
        // through such a connection and would be cut off as well.
        QObject::disconnect(&engine, &QQmlEngine::quit, nullptr, nullptr);
        QSignalSpy quit(&engine, &QQmlEngine::quit);
        QTest::keyClick(w->window(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quit.count(), 1);
    }

    void aRightClickOnARowOpensItsMenu() {
        w->setSection(Section::Library);
        QTRY_COMPARE(int(rows().size()), 6);
        QQuickItem* row = rows().at(1);
        // Collects only visible entries, so an empty list means that the menu is closed. This lets
        // the test wait for opening and closing with the same function.
        const auto entries = [this] {
            QStringList texts;
            for (QQuickItem* entry : w->items(QStringLiteral("trackMenuItem")))
                if (entry->isVisible())
                    texts << entry->property("text").toString();
            return texts;
        };
        w->click(w->items(QStringLiteral("trackMenuButton"), row).constFirst());
        QTRY_VERIFY(!entries().isEmpty());
        const QStringList fromButton = entries();
        // The first menu is closed, and seen to be closed, before the right click. Otherwise the
        // entries read later could still be those of the menu opened with the button.
        QTest::keyClick(w->window(), Qt::Key_Escape);
        QTRY_VERIFY(entries().isEmpty());

        // Grabbing the window draws a frame, which also finishes pending layout. The row's place,
        // worked out on the next line, is then the one on the screen and the click does not miss
        // it.
        w->window()->grabWindow();
        const QPoint at = row->mapToScene(QPointF(row->width() / 3, row->height() / 2)).toPoint();
        QTest::mouseClick(w->window(), Qt::RightButton, {}, at);
        QTRY_COMPARE(entries(), fromButton);
        // The row was not played by the right button.
        QVERIFY(!c->current);
    }

    // Tab walks every control of the page, and each one it reaches is
    // marked: an accent ring, or a text field's accent edge.
    void tabMarksEveryControlItReaches_data() {
        QTest::addColumn<Section::Value>("section");
        QTest::addColumn<int>("width");
        QTest::newRow("home") << Section::Home << 1280;
        QTest::newRow("library") << Section::Library << 1280;
        QTest::newRow("games") << Section::Games << 1280;
        QTest::newRow("settings") << Section::Settings << 1280;
        QTest::newRow("narrow library") << Section::Library << 560;
    }

    void tabMarksEveryControlItReaches() {
        QFETCH(Section::Value, section);
        QFETCH(int, width);
        w->resize(width, 900);
        w->setSection(section);
        QTRY_VERIFY(w->page() && w->pageTitle() != QString());
        w->settle();
        QStringList unmarked;
        QList<QQuickItem*> seen;
        // Stops when Tab comes back to an item already seen, which means that the round is
        // complete. The limit of 200 only keeps the loop from running on if that never happens.
        for (int i = 0; i < 200; ++i) {
            QTest::keyClick(w->window(), Qt::Key_Tab);
            // Draws a frame after each Tab, so that scrolling to the control and its mark have
            // taken effect before they are looked at.
            w->window()->grabWindow();
            QQuickItem* focus = w->window()->activeFocusItem();
            QVERIFY(focus);
            if (seen.contains(focus))
                break;
            seen << focus;
            // A control of the page is in sight, within the content area.
            bool inPage = false;
            // Climbs from the focused item through its parents to find out whether it lies in the
            // page. The sidebar and the player's controls do not, and they are spared the check
            // for being in sight.
            for (QQuickItem* up = focus; up && !inPage; up = up->parentItem())
                inPage = up == w->page();
            if (inPage) {
                // Both rectangles are turned into window coordinates to be compared. The control
                // must lie wholly inside the content area; one that is scrolled half out of it is
                // reported as well.
                const QRectF area = item("content")->mapRectToScene(
                    QRectF(0, 0, item("content")->width(), item("content")->height()));
                const QRectF at =
                    focus->mapRectToScene(QRectF(0, 0, focus->width(), focus->height()));
                if (!area.contains(at))
                    unmarked << QStringLiteral("%1 out of sight").arg(focus->objectName());
            }
            bool marked = false;
            // A text field shows its focus by a border on its background item. `border.width` is a
            // grouped property, which QObject::property() can't read by that path, hence
            // QQmlProperty.
            if (focus->inherits("QQuickTextInput")) {
                auto* edge = focus->property("background").value<QQuickItem*>();
                marked = QQmlProperty::read(edge, QStringLiteral("border.width")).toInt() > 0;
            } else {
                // A row contains buttons that have rings of their own, and the search goes through
                // all of its descendants. Only a ring placed directly in the focused item counts,
                // so a button's ring can't pass for the row's.
                for (QQuickItem* ring : w->items(QStringLiteral("focusRing"), focus))
                    marked = marked || (ring->parentItem() == focus && ring->isVisible());
            }
            // Unmarked controls are gathered and reported together at the end, so one run names
            // them all. A control without an object name is listed by its text instead.
            if (!marked)
                unmarked << QStringLiteral("%1 \"%2\"")
                                .arg(QString::fromLatin1(focus->metaObject()->className()),
                                     focus->objectName().isEmpty()
                                         ? focus->property("text").toString()
                                         : focus->objectName());
        }
        // If Tab stayed on one control, the loop would end after the first repeat with hardly
        // anything checked and nothing unmarked. Demanding more than five controls keeps that from
        // passing.
        QVERIFY2(seen.size() > 5, "Tab reached too few controls");
        QVERIFY2(unmarked.isEmpty(), qPrintable(unmarked.join(QStringLiteral(", "))));
    }

    void enterPressesTheButtonTheKeyboardReached() {
        w->setSection(Section::Library);
        QTRY_COMPARE(int(rows().size()), 6);
        QQuickItem* like = w->items(QStringLiteral("likeButton"), rows().at(2)).constFirst();
        // The Tab reason gives the button the focus as the keyboard would, without counting the
        // Tab presses needed to get there. The third row holds "demo-2", whose like is checked
        // below.
        like->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(w->window(), Qt::Key_Return);
        QVERIFY(c->trackById(QStringLiteral("demo-2"))->liked());
        // Space stays play/pause there.
        const int serial = c->playSerial;
        // A focused button would usually be pressed by Space. Here the press must go to playback,
        // which the serial shows; had it reached the button too, the like would have been taken
        // back again.
        QTest::keyClick(w->window(), Qt::Key_Space);
        QCOMPARE(c->playSerial, serial + 1);
        QVERIFY(c->trackById(QStringLiteral("demo-2"))->liked());
    }

    // ---- navigation

    void bottomBarHighlightFollowsTheSection_data() {
        QTest::addColumn<Section::Value>("section");
        QTest::addColumn<int>("highlighted");
        QTest::newRow("home") << Section::Home << 0;
        // The bar has four places for more sections than that. The library, the favourites, the
        // downloads and a mix share place 1, while the statistics and the settings share place 3.
        QTest::newRow("library") << Section::Library << 1;
        QTest::newRow("favourites") << Section::Favourites << 1;
        QTest::newRow("downloads") << Section::Downloads << 1;
        QTest::newRow("statistics") << Section::Statistics << 3;
        QTest::newRow("games") << Section::Games << 2;
        QTest::newRow("settings") << Section::Settings << 3;
        QTest::newRow("a mix") << Section::Mix << 1;
        QTest::newRow("past the last: nothing") << Section::Value(Section::Mix + 1) << 0;
        QTest::newRow("-1: nothing") << Section::Value(-1) << 0;
    }

    void bottomBarHighlightFollowsTheSection() {
        QFETCH(Section::Value, section);
        QFETCH(int, highlighted);
        w->resize(700, 900);
        // A mix can't be shown by its section alone, as the window also has to know which one, so
        // it is opened by id. The other sections are set directly.
        if (section == Section::Mix)
            openMix(QStringLiteral("demo-focus"));
        else
            w->setSection(section);
        QCOMPARE(w->section(), section);
        const QList<QQuickItem*> destinations = w->items(QStringLiteral("bottomDestination"));
        QCOMPARE(destinations.size(), 4);
        // Every place is compared, not only the expected one, so a second highlight left over from
        // another section would fail.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(destinations[i]->property("current").toBool(), i == highlighted);
    }

    void bottomBarDestinationsNavigate_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<Section::Value>("section");
        QTest::newRow("Для тебя") << 0 << Section::Home;
        QTest::newRow("Музыка") << 1 << Section::Library;
        QTest::newRow("Игры") << 2 << Section::Games;
        QTest::newRow("Настройки") << 3 << Section::Settings;
    }

    void bottomBarDestinationsNavigate() {
        QFETCH(int, position);
        QFETCH(Section::Value, section);
        w->resize(700, 900);
        // Statistics is not the target of any of the four places, so each click has to change the
        // section. This includes the fourth place, which is already highlighted for Statistics but
        // leads to Settings.
        w->setSection(Section::Statistics);
        const QList<QQuickItem*> destinations = w->items(QStringLiteral("bottomDestination"));
        w->click(destinations[position]);
        QTRY_COMPARE(w->section(), section);
    }

    void sidebarHighlightsTheSection_data() {
        QTest::addColumn<Section::Value>("section");
        QTest::addColumn<QList<int>>("highlighted");
        // Names each data row after the section's key in the enum, so a failure shows a word and
        // not a number.
        const QMetaEnum sections = QMetaEnum::fromType<Section::Value>();
        for (const Section::Value s :
             {Section::Home, Section::Library, Section::Favourites, Section::Downloads,
              Section::Statistics, Section::Games, Section::Settings})
            QTest::newRow(sections.valueToKey(s)) << s << QList<int>{s};
        QTest::newRow("a mix: none") << Section::Mix << QList<int>();
    }

    void sidebarHighlightsTheSection() {
        QFETCH(Section::Value, section);
        QFETCH(QList<int>, highlighted);
        if (section == Section::Mix)
            w->click(mixEntry(QStringLiteral("В своём мире")));
        else
            w->click(navItem(section));
        QTRY_COMPARE(w->section(), section);
        // Collects every entry that is lit instead of asking the expected one. A second highlight,
        // or one left on while a mix is shown, makes the lists differ.
        QList<int> lit;
        const QList<QQuickItem*> entries = navItems();
        QCOMPARE(entries.size(), 7);
        for (QQuickItem* entry : entries)
            if (entry->property("current").toBool())
                lit << entry->property("section").toInt();
        QCOMPARE(lit, highlighted);
    }

    void choosingTheHighlightedItemClosesTheArtistPage() {
        // The artist's page is laid over the current section without changing it. Choosing Home
        // again therefore sets a section that is already set, and it must still close the artist
        // and bring back Home's own page.
        c->openArtist(QStringLiteral("Tavune Sessions"));
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Tavune Sessions"));
        // The section beneath stays highlighted.
        QVERIFY(navItem(Section::Home)->property("current").toBool());
        w->click(navItem(Section::Home));
        QTRY_VERIFY(!c->artist);
        QTRY_VERIFY(w->page() && w->page()->objectName() == QLatin1String("homePage"));
    }

    void aMixListsTheTracksTheLibraryHas() {
        // Gives the ids "demo-0" to "demo-5" and "t-6" to "t-9". The mix below names these ten in
        // an order of its own and adds two ids that no track has.
        c->tracks = library(m_demoTracks, 10);
        const QStringList named = {"t-9",    "demo-1", "gone-1", "demo-0", "t-6", "demo-5",
                                   "demo-2", "gone-2", "t-7",    "demo-3", "t-8", "demo-4"};
        c->mixes.prepend(Mix(QStringLiteral("dozen"), QStringLiteral("Дюжина"), named));
        c->notify();
        QTRY_VERIFY(mixEntry(QStringLiteral("Дюжина")));
        w->click(mixEntry(QStringLiteral("Дюжина")));
        QTRY_COMPARE(w->section(), Section::Mix);
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Дюжина"));
        QVERIFY(w->pageSubtitle().startsWith(QStringLiteral("12")));
        QCOMPARE(w->pageSubtitle(), QStringLiteral("12 треков • твой плейлист"));
        // The subtitle counts the 12 ids that the mix names, while the list has only the 10 tracks
        // found in the library. The ids must come in the mix's order and not the library's, with
        // the missing ones simply left out.
        QCOMPARE(w->page()->property("count").toInt(), 10);
        QTRY_COMPARE(int(rows().size()), 10);
        QStringList expected = named;
        expected.removeAll(QStringLiteral("gone-1"));
        expected.removeAll(QStringLiteral("gone-2"));
        QCOMPARE(ids(c->mixTracks()->tracks()), expected);

        // A renamed mix stays selected; a deleted one leaves the area empty.
        c->mixes[0] = Mix(QStringLiteral("dozen"), QStringLiteral("Двенадцать"), named);
        c->notify();
        QTRY_COMPARE(w->pageTitle(), QStringLiteral("Двенадцать"));
        c->mixes.removeFirst();
        c->notify();
        QTRY_VERIFY(!w->page());
        QCOMPARE(w->section(), Section::Mix);
    }

    void sectionPagesShowTheirLists_data() {
        QTest::addColumn<Section::Value>("section");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<int>("count");
        QTest::newRow("library") << Section::Library << "Моя музыка"
                                 << "12 треков • твоя личная библиотека" << 12;
        QTest::newRow("favourites") << Section::Favourites << "Избранное"
                                    << "Треки, к которым хочется возвращаться" << 3;
        QTest::newRow("downloads") << Section::Downloads << "Всегда с тобой"
                                   << "6 треков доступны без интернета" << 6;
    }

    void sectionPagesShowTheirLists() {
        QFETCH(Section::Value, section);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(int, count);
        c->tracks = m_demoTracks;
        // Adds tracks 6 to 11 and likes the even ones, 6, 8 and 10. That makes 12 in the library
        // and 3 favourites. The added tracks have no local path, so the downloads hold just the 6
        // demo tracks.
        for (int i = 6; i < 12; ++i)
            c->tracks.append(made(i, i % 2 == 0));
        c->notify();
        w->setSection(section);
        QTRY_COMPARE(w->pageTitle(), title);
        QCOMPARE(w->pageSubtitle(), subtitle);
        QCOMPARE(w->page()->property("count").toInt(), count);
    }

    // ---- the content area

    void scrollStartsAtTheTopForANewIdentity_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("atTop");
        QTest::newRow("another section") << "section" << true;
        QTest::newRow("another mix") << "mix" << true;
        QTest::newRow("a change of the controller") << "notice" << false;
        QTest::newRow("a like in the list") << "like" << false;
    }

    void scrollStartsAtTheTopForANewIdentity() {
        QFETCH(QString, change);
        QFETCH(bool, atTop);
        // Made tracks get a local path so that Library and Downloads both hold 600 entries, and
        // the two mixes list the same ids. With equal lists on both sides, only the change of
        // section or mix can be the reason for a new page.
        c->tracks = library(m_demoTracks, 600, true, true);
        QStringList all = ids(c->tracks);
        c->mixes = {Mix(QStringLiteral("a"), QStringLiteral("A"), all),
                    Mix(QStringLiteral("b"), QStringLiteral("B"), all)};
        c->notify();
        if (change == QStringLiteral("mix"))
            openMix(QStringLiteral("a"));
        else
            w->setSection(Section::Library);
        QTRY_VERIFY(w->page() && w->page()->property("count").toInt() == 600);
        QQuickItem* page = w->page();
        // Rows are 60 high, so 600 of them make about 36000 and 5000 is well inside the list. The
        // wait confirms that the view has really left its top before anything is changed.
        page->setProperty("contentY", 5000);
        QTRY_VERIFY(!page->property("atYBeginning").toBool());

        if (change == QStringLiteral("section"))
            w->setSection(Section::Downloads);
        else if (change == QStringLiteral("mix"))
            openMix(QStringLiteral("b"));
        else if (change == QStringLiteral("notice"))
            c->notice(QStringLiteral("Проверка"));
        else
            c->tracks[40] = c->tracks[40].copy(false, false);
        c->notify();

        if (atTop) {
            QTRY_VERIFY(w->page() && w->page() != page);
            QTRY_VERIFY(w->page()->property("count").toInt() == 600);
            QVERIFY(w->page()->property("atYBeginning").toBool());
        } else {
            // Nothing is expected to happen here, and a QTRY check would pass at once without
            // giving it a chance. Running the pending events first lets an unwanted new page or
            // jump come about, so that the checks can catch it.
            QCoreApplication::processEvents();
            QCOMPARE(w->page(), page);
            QCOMPARE(page->property("contentY").toReal(), 5000.0);
        }
    }

    void aLongLibraryMakesOnlyTheRowsOnScreen() {
        c->tracks = library(m_demoTracks, 5000);
        c->notify();
        w->setSection(Section::Library);
        QTRY_VERIFY(w->page() && w->page()->property("count").toInt() == 5000);
        w->settle();
        QQuickItem* page = w->page();
        const qreal viewport = page->height();
        const qreal cache = page->property("cacheBuffer").toReal();
        // Counts every row item that exists, including those off the screen, which rows() might
        // leave out. This number is what must not grow with the library.
        const int made = int(w->items(QStringLiteral("trackRow"), page).size());
        // Rows of 60 over the viewport and the cache above and below it.
        const int bound = int(std::ceil((viewport + 2 * cache) / 60.0)) + 2;
        QVERIFY2(made <= bound, qPrintable(QStringLiteral("%1 rows for %2").arg(made).arg(bound)));
        QVERIFY(made >= int(viewport / 60.0) - 3);
        qInfo("5000 tracks in a %g-pixel list: %d rows made (cache %g)", viewport, made, cache);
    }

    void positionReportsLeaveTheTrackListAlone() {
        c->tracks = library(m_demoTracks, 5000);
        c->notify();
        w->setSection(Section::Library);
        QTRY_VERIFY(w->page() && w->page()->property("count").toInt() == 5000);
        w->settle();
        // The row items themselves are kept and compared at the end. Equal lists mean that the
        // same items are still there in the same order, so none was made again while the position
        // moved.
        const QList<QQuickItem*> before = w->items(QStringLiteral("trackRow"), w->page());
        QVERIFY(!before.isEmpty());

        // The spies are made after the list has been filled and has settled, so they count only
        // what playback causes.
        QSignalSpy resets(c->visibleTracks(), &QAbstractItemModel::modelReset);
        QSignalSpy changes(c->visibleTracks(), &QAbstractItemModel::dataChanged);
        QSignalSpy reports(c->audio->player(), &MpvPlayer::positionChanged);
        // The rows' own play action, as a click on the first row.
        w->click(rows().constFirst());
        QTRY_COMPARE(currentId(), QStringLiteral("demo-0"));
        // Waits for at least five reports and more than a second of playback. With fewer, the zero
        // counts below would prove little. Loading the track falls within the same limit of 15 s.
        QTRY_VERIFY_WITH_TIMEOUT(reports.count() >= 5 && c->position > 1.0, 15000);

        QCOMPARE(resets.count(), 0);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(w->items(QStringLiteral("trackRow"), w->page()), before);
        // Playing a row queues the whole list on show and not only the rows that have been made.
        QCOMPARE(c->queue.size(), 5000);
    }

    void busyDisablesRefreshAndShowsTheLine() {
        QVERIFY(!item("busyLine")->isVisible());
        QVERIFY(item("refreshButton")->isEnabled());
        c->busy = true;
        c->notify();
        QVERIFY(item("busyLine")->isVisible());
        // The line's visibility follows notify() at once and is checked without waiting, but its
        // height may take a moment to reach 2.
        QTRY_COMPARE(item("busyLine")->height(), 2.0);
        QVERIFY(!item("refreshButton")->isEnabled());
        c->busy = false;
        c->notify();
        QVERIFY(!item("busyLine")->isVisible());
        QVERIFY(item("refreshButton")->isEnabled());
    }

    void theNoticeBannerShowsAndCloses() {
        QVERIFY(!item("noticeBanner")->isVisible());
        c->notice(QStringLiteral("Сервер недоступен. Скачанная музыка продолжает работать."));
        QVERIFY(item("noticeBanner")->isVisible());
        QCOMPARE(item("noticeText")->property("text").toString(), c->message);
        // Across the whole window, beside no sidebar.
        QTRY_COMPARE(item("noticeBanner")->width(), w->shell()->width());
        // The button has to empty the controller's message, not just hide the banner; the banner
        // then disappears because there is nothing left to show.
        w->click(item("closeNoticeButton"));
        QTRY_COMPARE(c->message, QString());
        QVERIFY(!item("noticeBanner")->isVisible());
    }

    void theLoadingStateShowsUntilReady() {
        // This flag is not put back by init(), so the second half of the test has to set it to
        // true again for the tests that follow. The page's title must be empty meanwhile, as no
        // page stands behind the indicator.
        c->ready = false;
        c->notify();
        QTRY_VERIFY(w->item(QStringLiteral("loadingIndicator"), true));
        QCOMPARE(w->pageTitle(), QString());
        // Everything else of the window stays usable.
        QVERIFY(item("searchField")->isEnabled());
        c->ready = true;
        c->notify();
        QTRY_VERIFY(w->page() && w->page()->objectName() == QLatin1String("homePage"));
    }

    void avatarShowsTheFirstCharacter_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::newRow("default") << "Слушатель"
                                 << "С";
        QTest::newRow("lower case") << "ёжик"
                                    << "Ё";
        // An "e" followed by a combining accent is one character to a reader but two code units.
        // The accent has to stay with its letter, and the pair is put in upper case as a whole.
        QTest::newRow("combining accent") << "e\u0301va"
                                          << "E\u0301";
        // This character takes two UTF-16 units. Cutting the name after the first would leave half
        // a surrogate pair, which is not a character at all. It has no upper case and so comes
        // back unchanged.
        QTest::newRow("outside the BMP") << "\U0001D4B6lex"
                                         << "\U0001D4B6";
        QTest::newRow("empty") << ""
                               << "";
    }

    void avatarShowsTheFirstCharacter() {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        c->username = name;
        c->notify();
        QCOMPARE(item("avatarLetter")->property("text").toString(), letter);
    }

    void statusPillSaysTheMode_data() {
        QTest::addColumn<bool>("demo");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("label");
        QTest::newRow("demo") << true << false << "Демо-режим";
        // Demo mode is looked at first, so `online` matters only when it is off.
        QTest::newRow("demo wins over online") << true << true << "Демо-режим";
        QTest::newRow("online") << false << true << "На связи";
        QTest::newRow("offline") << false << false << "Офлайн";
    }

    void statusPillSaysTheMode() {
        QFETCH(bool, demo);
        QFETCH(bool, online);
        QFETCH(QString, label);
        c->demo = demo;
        c->online = online;
        c->notify();
        QCOMPARE(w->items(QStringLiteral("statusPillLabel"), item("statusPill"))
                     .constFirst()
                     ->property("text")
                     .toString(),
                 label);
    }

    void rowsShowTheQualityBadge_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("green");
        QTest::newRow("demo track") << "WAV" << true << "DEMO · WAV" << true;
        QTest::newRow("FLAC") << "FLAC" << false << "FLAC" << true;
        QTest::newRow("AIFF") << "AIFF" << false << "AIFF" << true;
        QTest::newRow("MP3") << "MP3" << false << "MP3" << false;
        // The format is matched by its exact letters: "flac" is shown as it is written and does
        // not get the green that "FLAC" gets.
        QTest::newRow("lower-case flac") << "flac" << false << "flac" << false;
    }

    void rowsShowTheQualityBadge() {
        QFETCH(QString, format);
        QFETCH(bool, demo);
        QFETCH(QString, label);
        QFETCH(bool, green);
        // Starts from the fields of a made track and replaces only the two that matter here. The
        // library is then this single track, so the first row is sure to carry the badge under
        // test.
        Track::Fields f = made(1).fields();
        f.format = format;
        f.demo = demo;
        c->tracks = {Track(f)};
        c->notify();
        w->setSection(Section::Library);
        QTRY_COMPARE(int(rows().size()), 1);
        // value(0) gives a null pointer for an empty list, where an index would abort the program.
        // The check after it can then report a missing badge as a plain failure.
        QQuickItem* badge = w->items(QStringLiteral("qualityBadge"), rows().constFirst()).value(0);
        QVERIFY(badge);
        QCOMPARE(badge->property("label").toString(), label);
        QCOMPARE(badge->property("textColor").value<QColor>(),
                 QColor(green ? QStringLiteral("#8EE0A6") : QStringLiteral("#C4C4CF")));
    }

    // ---- lifecycle

    // The platform's lifecycle notifications, as the shell hears them.
    void lifecycleChangesReachTheController_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("active again: refresh") << int(Qt::ApplicationActive) << true;
        QTest::newRow("inactive: save") << int(Qt::ApplicationInactive) << false;
        QTest::newRow("hidden: save") << int(Qt::ApplicationHidden) << false;
        QTest::newRow("suspended: save") << int(Qt::ApplicationSuspended) << false;
    }

    void lifecycleChangesReachTheController() {
        QFETCH(int, state);
        QFETCH(bool, refreshes);
        // Something is playing and has been listened to for five seconds.
        await(c->playTrack(c->tracks[0], c->tracks));
        QVERIFY(c->eventId);
        const QString event = *c->eventId;
        // Set by hand because the ticker was stopped in initTestCase(), so no listening time adds
        // up by itself.
        c->listened = 5;
        // A server to refresh from.
        LocalHttpServer server;
        QVERIFY(server.listen());
        c->demo = false;
        c->online = true;
        c->server = server.url("").toString();
        // The address must not end in a slash, so that a path such as "/api/auth/me" can follow it
        // without doubling the slash.
        if (c->server.endsWith(u'/'))
            c->server.chop(1);
        c->token = QStringLiteral("token");

        // The signal is emitted by hand, as a test can't have the platform hide or suspend the
        // program. Only listeners to the signal notice it; the application's own state stays as it
        // was.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationState(state));
        if (refreshes) {
            // A refresh starts by asking who the account is.
            QTRY_VERIFY(!server.requestsFor("/api/auth/me").isEmpty());
            // The server is local to this function, so the refresh has to be over before the test
            // returns and takes the server away.
            QTRY_VERIFY(!c->refreshing);
        } else {
            // Any state other than active has to save: the play event noted above must turn up
            // among the controller's events. It must not start a refresh, so the server may not
            // have been asked who the account is.
            QTRY_VERIFY(c->events.contains(event));
            QVERIFY(server.requestsFor("/api/auth/me").isEmpty());
        }
        c->demo = true;
        c->server.clear();
        c->token.clear();
    }

    // ---- figures for a person to read (only when asked for)

    void uiThreadTimeDuringPlayback() {
        if (qEnvironmentVariableIsEmpty("TAVUNE_MEASURE"))
            QSKIP("set TAVUNE_MEASURE to print the UI thread's CPU time over 10 s of playback");
        c->tracks = library(m_demoTracks, 5000);
        c->notify();
        w->setSection(Section::Library);
        QTRY_VERIFY(w->page() && w->page()->property("count").toInt() == 5000);
        w->settle();
        await(c->playTrack(c->tracks[0], c->tracks));
        QTRY_VERIFY(c->playing);
        QSignalSpy reports(c->audio->player(), &MpvPlayer::positionChanged);
        QSignalSpy notices(c, &AppController::positionChanged);
        // Reads the processor time used by the calling thread alone, which is the UI thread here.
        // Time spent waiting does not count, and neither does the work of the player's own
        // threads.
        const auto threadSeconds = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
        };
        const int resetsBefore = c->visibleTracks()->resets();
        const double before = threadSeconds();
        QTest::qWait(10000);
        const double spent = threadSeconds() - before;
        // The share in percent is the time spent divided by 10 s and multiplied by 100, which is
        // spent * 10: 0.25 s of work comes out as 2.5 %.
        qInfo("UI thread CPU over 10 s of playback: %.3f s (%.1f %%), %lld position reports, "
              "%lld position notifications, %d resets of the track list",
              spent, spent * 10, qlonglong(reports.count()), qlonglong(notices.count()),
              c->visibleTracks()->resets() - resetsBefore);
    }

    // ---- screenshots for a person to look at (only when asked for)

    // The keyboard's marks: the search field left with Escape, a row and a
    // sidebar entry reached with Tab, the keys' list, a row's menu opened
    // with the right button. TAVUNE_SCREENSHOT_STAGE ends each name
    // ("before" or "after" a change).
    void keyboardScreenshots() {
        const QString folder = qEnvironmentVariable("TAVUNE_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("set TAVUNE_SCREENSHOTS to a folder to write screenshots of the window");
        QDir().mkpath(folder);
        QString stage = qEnvironmentVariable("TAVUNE_SCREENSHOT_STAGE");
        if (stage.isEmpty())
            stage = QStringLiteral("after");
        // Waits 700 ms before the grab so that animations and the focus marks have come to rest. A
        // picture that can't be saved fails the test, but the QVERIFY leaves only this lambda and
        // the remaining pictures are still tried.
        const auto shoot = [&](const QString& what, QSize size) {
            QTest::qWait(700);
            QVERIFY(w->window()->grabWindow().save(QStringLiteral("%1/%2-%3x%4-%5.png")
                                                       .arg(folder, what)
                                                       .arg(size.width())
                                                       .arg(size.height())
                                                       .arg(stage)));
        };
        for (const QSize size :
             {QSize(1280, 800), QSize(700, 900), QSize(560, 900), QSize(1920, 1080)}) {
            // The old window is dropped first on purpose. With the assignment alone the new one
            // would be made while the old one still existed, since a unique_ptr frees its former
            // object only after that.
            w.reset();
            w = std::make_unique<ShellWindow>(*c, size);
            QTRY_VERIFY(w->page());
            QVERIFY(w->focusSearch());
            w->type(QStringLiteral("o"));
            QTRY_COMPARE(w->pageTitle(), QStringLiteral("Поиск"));
            QTest::keyClick(w->window(), Qt::Key_Escape);
            // After Escape the space no longer goes into the field. The picture therefore shows
            // the search with its text kept and playback asked for by the key.
            w->type(QStringLiteral(" "));
            shoot(QStringLiteral("1-search-escape-space"), size);

            // The search is emptied through the controller, as the six rows expected further down
            // are there only without a query.
            c->search(QString());
            w->shell()->forceActiveFocus();
            w->setSection(Section::Home);
            QTRY_VERIFY(w->item(QStringLiteral("trackCard"), true));
            w->item(QStringLiteral("trackCard"), true)->forceActiveFocus(Qt::TabFocusReason);
            shoot(QStringLiteral("3-tab-tile"), size);
            w->item(QStringLiteral("waveButton"), true)->forceActiveFocus(Qt::TabFocusReason);
            shoot(QStringLiteral("3-tab-wave"), size);

            w->setSection(Section::Library);
            QTRY_COMPARE(int(rows().size()), 6);
            w->settle();
            rows().at(1)->forceActiveFocus(Qt::TabFocusReason);
            shoot(QStringLiteral("3-tab-row"), size);
            QQuickItem* like = w->items(QStringLiteral("likeButton"), rows().at(1)).constFirst();
            like->forceActiveFocus(Qt::TabFocusReason);
            shoot(QStringLiteral("3-tab-like"), size);
            if (QQuickItem* entry = navItem(Section::Favourites)) {
                // The sidebar's entries exist in the narrow layout too but are hidden there, so
                // the sizes 700 and 560 get no picture of them.
                if (entry->isVisible()) {
                    entry->forceActiveFocus(Qt::TabFocusReason);
                    shoot(QStringLiteral("3-tab-sidebar"), size);
                }
            }
            if (QQuickItem* keys = w->item(QStringLiteral("keysButton"), true)) {
                keys->forceActiveFocus(Qt::TabFocusReason);
                shoot(QStringLiteral("3-keys-list"), size);
            }
            w->shell()->forceActiveFocus();
            w->window()->grabWindow();
            QQuickItem* row = rows().at(2);
            QTest::mouseClick(
                w->window(), Qt::RightButton, {},
                row->mapToScene(QPointF(row->width() / 3, row->height() / 2)).toPoint());
            shoot(QStringLiteral("3-right-click"), size);
            // Closes the row's menu before the window is replaced for the next size.
            QTest::keyClick(w->window(), Qt::Key_Escape);
        }
    }

    void screenshots() {
        const QString folder = qEnvironmentVariable("TAVUNE_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("set TAVUNE_SCREENSHOTS to a folder to write screenshots of the window");
        QDir().mkpath(folder);
        c->notice(QStringLiteral("Сервер недоступен. Скачанная музыка продолжает работать."));
        for (const QSize size : {QSize(1280, 800), QSize(700, 900)}) {
            // The same window is resized here and not made again, so the notice set above shows in
            // all of these pictures.
            w->resize(size.width(), size.height());
            for (const Section::Value section :
                 {Section::Home, Section::Library, Section::Favourites}) {
                w->setSection(section);
                QTRY_VERIFY(w->page());
                QTest::qWait(300);
                const QImage shot = w->window()->grabWindow();
                QVERIFY(shot.save(QStringLiteral("%1/shell-%2x%3-section%4.png")
                                      .arg(folder)
                                      .arg(size.width())
                                      .arg(size.height())
                                      .arg(section)));
            }
        }
        // The narrow layout's drawer, over a mix.
        openMix(QStringLiteral("demo-night"));
        QTRY_VERIFY(w->page());
        // The loop ended at 700 by 900, the narrow layout, so the menu button is on show and the
        // size in the file name below is right.
        w->click(item("menuButton"));
        QObject* drawer = w->window()->findChild<QObject*>(QStringLiteral("drawer"));
        QTRY_VERIFY(drawer->property("opened").toBool());
        QTest::qWait(300);
        QVERIFY(
            w->window()->grabWindow().save(folder + QStringLiteral("/shell-700x900-drawer.png")));
    }
};

// Makes the application object and runs the private slots as tests, pairing each with the slot of
// the same name ending in "_data" if there is one. The class is declared in a .cpp file, so its
// generated meta-object code has to be included here for those slots to be found.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
