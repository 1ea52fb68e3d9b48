#include "async/tasks.h"
#include "audio/mpvplayer.h"
#include "audio/tavuneaudio.h"
#include "backgroundplay.h"
#include "controller/appcontroller.h"
#include "covercache.h"
#include "firstinput.h"
#include "mpris.h"
#include "platform/graphicspreload.h"
#include "platform/language.h"
#include "platform/rendererchoice.h"
#include "platform/singleinstance.h"
#include "platform/windowgeometry.h"
#include "tavunetheme.h"
#include "tracknotifier.h"

#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <clocale>
#include <csignal>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cstdio>
#include <memory>

namespace {

// For the start-up benchmarks: "mapped" when the window's first frame is on
// screen, "ready" when the controller is and "sound" when playing has begun,
// each once.
void mark(const char* what) {
    std::puts(what);
    std::fflush(stdout);
}

void printMappedMark(QQuickWindow* window) {
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [] { mark("mapped"); },
        Qt::SingleShotConnection);
}

void printReadyMark(AppController* controller) {
    QObject::connect(controller, &AppController::readyChanged, controller,
                     [controller, printed = false]() mutable {
                         if (controller->ready && !printed) {
                             printed = true;
                             mark("ready");
                         }
                     });
}

// "sound" when the first source played has passed its start.
void printSoundMark(MpvPlayer* player) {
    QObject::connect(player, &MpvPlayer::positionChanged, player,
                     [printed = false](qint64 positionUs) mutable {
                         if (positionUs > 0 && !printed) {
                             printed = true;
                             mark("sound");
                         }
                     });
}

int g_termination[2] = {-1, -1};

void onTermination(int) {
    // Only what is safe in a signal handler: one byte down the pipe, read on
    // the UI thread.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_termination[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop like the window's close does, so the
// program stores the last listening on its way out.
void quitOnTermination() {
    if (::pipe(g_termination) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_termination[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_termination[0], &byte, 1);
        QGuiApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// Whether the window toolkit can open a window here. Its X11 and Wayland
// back ends abort the program when their display is missing; any other
// platform asked for (offscreen, VNC, a framebuffer) brings its own. The
// -platform option wins over QT_QPA_PLATFORM, which may list several to try.
bool displayAvailable(const QStringList& arguments) {
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i)
        if (arguments[i] == u"-platform" || arguments[i] == u"--platform")
            platform = arguments[i + 1];
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (platform.isEmpty())
        return x11 || wayland;
    for (const QString& choice : platform.split(u';', Qt::SkipEmptyParts)) {
        const QString name = choice.section(u':', 0, 0);
        if (name == u"xcb" ? x11 : name.startsWith(u"wayland") ? wayland : true)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
#ifdef __GLIBC__
    // Large blocks (a cached document's text, the lists of a big library)
    // get pages of their own, which go back to the system when freed. By
    // default glibc raises this threshold as such blocks are freed and then
    // keeps them in its heaps for good.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    QCoreApplication::setApplicationName(QStringLiteral("tavune"));
    QCoreApplication::setApplicationVersion(AppController::version());
    // The command line is read before the window toolkit starts: "--help"
    // and "--version" answer without a display, and a running player is not
    // raised for them.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tavune, a desktop player for a self-hosted music server."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // For this run only: the language chosen in the settings stays as it is.
    const QCommandLineOption lang(
        QStringLiteral("lang"), QStringLiteral("The interface's language: ru (the default) or en."),
        QStringLiteral("code"));
    parser.addOption(lang);
    // The toolkit's own options (-platform and the like) are not known yet,
    // so a failed parse waits for the second reading below.
    if (parser.parse(arguments) &&
        (parser.isSet(help) || parser.isSet(version) || parser.isSet(QStringLiteral("help-all")))) {
        QCoreApplication answering(argc, argv);
        parser.process(answering); // prints and exits
    }
    if (!displayAvailable(arguments)) {
        std::fputs("tavune: no display to open the window on (neither DISPLAY nor "
                   "WAYLAND_DISPLAY is set)\n",
                   stderr);
        return 1;
    }

    // How the window is drawn is decided before the window toolkit starts
    // (on X11 it loads the GL driver as it starts, unless told it will not
    // draw with OpenGL): by Qt Quick's software renderer where OpenGL would
    // be drawn by the processor anyway.
    Preferences preferences;
    const renderer::Facts drawingFacts = renderer::gather(preferences);
    const renderer::Decision drawing = renderer::decide(drawingFacts);
    renderer::apply(drawing.choice);

    // 1. The window toolkit.
    QGuiApplication app(argc, argv);
    // The toolkit has taken its own options out; anything else unknown is a
    // mistake, said on the terminal.
    parser.process(app);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tavune"));
    // Ties the window to tavune.desktop (its icon and name in the desktop's lists).
    QGuiApplication::setDesktopFileName(QStringLiteral("tavune"));

    // One player per data folder: a second start shows the running window
    // and leaves.
    SingleInstance instance(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    switch (instance.claim()) {
    case SingleInstance::Role::Primary:
        break;
    case SingleInstance::Role::HandedOver:
        return 0;
    case SingleInstance::Role::Failed:
        std::fputs("tavune: the data folder is held by another copy of the player that does not "
                   "answer, or cannot be locked\n",
                   stderr);
        return 1;
    }
    // The graphics driver loads on a thread of its own while the rest of
    // the start goes on; the window finds it loaded.
    std::unique_ptr<GraphicsPreload> graphics = GraphicsPreload::start(drawing.askDriver);
    tavuneTheme();

    // 2–3. libmpv (it parses numbers with the C locale only) and the player.
    // Its libraries load, and the engine starts, on the player's own thread
    // at the first input to the window (below), or when something is played
    // before that (a media key, say).
    std::setlocale(LC_NUMERIC, "C");
    MpvPlayer player;
    TavuneAudio audio(&player);

    // 4. The controller.
    AppController controller(&audio);

    // 5. Start-up begins before the window is built: the store loads on its
    // own thread while the views compile, and the window shows its
    // not-ready state until it is done.
    if (qEnvironmentVariableIsSet("TAVUNE_STARTUP_MARKS")) {
        printReadyMark(&controller);
        printSoundMark(&player);
    }
    detach(controller.initialize(), "start-up");

    // The media controls' covers; the settings page shows what they take.
    // The folder is listed and trimmed once the event loop runs.
    CoverCache covers(QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                          .filePath(QStringLiteral("covers")));
    CoverCache::bind(&covers);
    QTimer::singleShot(0, &covers, &CoverCache::load);

    // The texts' language: the command line's, else the one last chosen,
    // else Russian.
    QString chosen = parser.value(lang);
    if (chosen.isEmpty()) {
        try {
            chosen = preferences.value(prefkeys::language).value_or(language::russian);
        } catch (const PlatformError& e) {
            qWarning("tavune: the chosen language could not be read: %s", e.what());
        }
    }
    if (language::known(chosen) != chosen)
        std::fprintf(stderr, "tavune: no language \"%s\" here, Russian is used\n",
                     qPrintable(chosen));
    language::use(chosen);
    // The covers' size on the settings page is a text with a unit in it.
    QObject::connect(&controller, &AppController::languageChanged, &covers,
                     &CoverCache::bytesChanged);

    // 6. The window, with the controller bound for every view below it.
    controllerProvider::registerTypes();
    controllerProvider::bind(&controller);
    // The engine installs Qt's translations for the default locale as it is
    // made, and nothing takes them out again: with the C locale it finds none,
    // and Qt's texts follow language::use alone, at a switch too.
    const QLocale locale;
    QLocale::setDefault(QLocale::c());
    QQmlApplicationEngine engine;
    QLocale::setDefault(locale);
    // The window's modules live in the resources, under qrc:/Tavune.
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The window opens where the last run left it; the first run, at its own size.
    const std::optional<WindowGeometry> savedPlace = WindowGeometry::load(preferences);
    if (savedPlace)
        engine.setInitialProperties(savedPlace->windowProperties());
    engine.load(QUrl(QStringLiteral("qrc:/Tavune/TavuneApp.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    // The window has probed OpenGL by now. The driver's answer decides the
    // next start.
    if (graphics && drawing.askDriver)
        if (const std::optional<bool> accelerated = graphics->acceleratedByGpu())
            renderer::keep(preferences, drawingFacts.devices, *accelerated);
    graphics.reset();

    // Media keys and the desktop's media controls, when there is a session bus.
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (window && qEnvironmentVariableIsSet("TAVUNE_STARTUP_MARKS"))
        printMappedMark(window);
    if (window)
        new FirstInput(window, [&player] { player.startEngine(); });
    if (window && savedPlace)
        savedPlace->applyState(*window);
    // Followed as it moves, since a maximised window no longer tells the
    // place it goes back to; saved when it closes.
    auto place = std::make_shared<WindowGeometry>(
        savedPlace.value_or(WindowGeometry{window ? window->geometry() : QRect(), false}));
    const auto savePlace = [place, &preferences] {
        try {
            place->save(preferences);
        } catch (const PlatformError& e) {
            qWarning("tavune: the window's place could not be saved: %s", e.what());
        }
    };
    if (window) {
        const auto follow = [window, place] { *place = WindowGeometry::of(*window, *place); };
        QObject::connect(window, &QWindow::xChanged, window, follow);
        QObject::connect(window, &QWindow::yChanged, window, follow);
        QObject::connect(window, &QWindow::widthChanged, window, follow);
        QObject::connect(window, &QWindow::heightChanged, window, follow);
        QObject::connect(window, &QWindow::windowStateChanged, window, follow);
        QObject::connect(window, &QWindow::visibleChanged, window, [savePlace](bool visible) {
            if (!visible)
                savePlace();
        });
    }
    // Closing the window may leave the music playing with the window hidden;
    // a second start and the media controls bring it back.
    BackgroundPlay background(&controller, window, [] { QGuiApplication::quit(); });
    const auto raise = [&background] { background.raise(); };
    instance.onRaise = raise;
    MprisService mpris(&controller, &covers, {raise, [] { QGuiApplication::quit(); }});
    mpris.registerOn(QDBusConnection::sessionBus());
    TrackNotifier notifier(&controller, &covers, window);
    notifier.useBus(QDBusConnection::sessionBus());

    quitOnTermination();
    const int rc = QGuiApplication::exec();
    savePlace();
    // The last seconds listened are stored before anything closes.
    QCoro::Task<> finishing = controller.finish();
    QCoro::waitFor(finishing);
    QCoro::Task<> disposing = controller.dispose();
    QCoro::waitFor(disposing);
    controllerProvider::unbind();
    CoverCache::bind(nullptr);
    return rc;
}
