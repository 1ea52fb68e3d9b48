// The player's own window and controller over the large library, in one
// process: the UI thread's time for a like, for one keystroke in the search
// field, the frames of scrolling "Моя музыка" from top to bottom, playTrack
// of a local file until sound (with mpv's command-line player on the same
// file for comparison; the first play of a process apart, as it loads
// libmpv), and the process's CPU while a track plays with the
// window shown and nothing else happens; and, without a window, the parts of
// start-up with the large cache and the listening checkpoint of an offline
// player (the event written, the statistics made again).
//
//   bench_window like|search|scroll|load|checkpoint [runs]  (QT_QPA_PLATFORM=offscreen)
//   bench_window idle [runs]                     (a real display, e.g. Xvfb)
//   bench_window play|mpv [runs]
//   bench_window firstplay                       (one sample: libmpv loads on the way)
//   bench_window mpvidle [runs]                  (mpv's own player, no window)
//
// Prints one "sample <name> <value>" line per measurement. While a track plays
// (idle), it also counts the listeners the controller's signals ran: each
// emission of a signal runs every binding that read a property it announces,
// and every slot connected to it, so the count is the sum over the signals of
// emissions times receivers (QObject::receivers counts QML's bindings too).
// The signals are found by the controller's meta-object, so the count means
// the same whichever signals a controller has.
#include "largelibrary.h"
#include "platform/preferences.h"
#include "platform/rendererchoice.h"
#include "support/await.h"
#include "support/controllerharness.h"
#include "support/wav.h"
#include "ui/shellwindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

void sample(const char* name, double value) {
    std::printf("sample %s %.3f\n", name, value);
    std::fflush(stdout);
}

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double processCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto ms = [](const timeval& t) {
        return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
    };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// QObject::receivers, which is protected: the pointer to it is taken
// through a class derived from QObject.
struct Receivers : QObject {
    static int of(const QObject* object, const QMetaMethod& signal) {
        return (object->*(&Receivers::receivers))(
            QByteArray('2' + signal.methodSignature()).constData());
    }
};

// Calls `heard` with the method index of each of the object's own signals
// (those of its class, without arguments) as it is emitted.
class EverySignal : public QObject {
    Q_OBJECT

public:
    EverySignal(QObject* source, std::function<void(int)> heard)
        : m_heard(std::move(heard)) {
        const QMetaObject* type = source->metaObject();
        const QMetaMethod hit = metaObject()->method(metaObject()->indexOfSlot("hit()"));
        for (int i = type->methodOffset(); i < type->methodCount(); ++i)
            if (const QMetaMethod m = type->method(i);
                m.methodType() == QMetaMethod::Signal && m.parameterCount() == 0) {
                connect(source, m, this, hit);
                watched.append(m);
            }
    }

    QList<QMetaMethod> watched;

private Q_SLOTS:
    void hit() { m_heard(senderSignalIndex()); }

private:
    std::function<void(int)> m_heard;
};

void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A controller in demo mode whose library is then replaced by the large one.
AppController& largeController(ControllerHarness& harness) {
    AppController& c = harness.start();
    fillLargeLibrary(c);
    c._localSuggestions();
    // An operation that announces, as every operation does: the new library
    // shown unfiltered.
    c.search(QString());
    return c;
}

Track localTrack(const QString& id, const QString& file, double seconds) {
    Track::Fields f;
    f.id = id;
    f.title = id;
    f.artist = QStringLiteral("Bench");
    f.format = QStringLiteral("WAV");
    f.durationSeconds = seconds;
    f.localPath = file;
    return Track(std::move(f));
}

// Calls playTrack and waits until the track plays with a position past 0;
// milliseconds, or negative after 10 s.
double playUntilSound(AppController& c, const Track& track) {
    QEventLoop loop;
    QElapsedTimer clock;
    double ms = -1;
    const auto check = [&] {
        if (ms < 0 && c.current && c.current->id() == track.id() && c.playing && c.position > 0) {
            ms = double(clock.nsecsElapsed()) / 1e6;
            loop.quit();
        }
    };
    const EverySignal announced(&c, [&](int) { check(); });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    clock.start();
    auto task = c.playTrack(track);
    check();
    if (ms < 0)
        loop.exec();
    await(std::move(task));
    return ms;
}

int like(int runs) {
    ControllerHarness harness;
    AppController& c = largeController(harness);
    ShellWindow window(c);
    window.setSection(Section::Library);
    window.settle();
    for (int i = 0; i < runs * 2; ++i) {
        const Track track = c.tracks[3]; // on screen, near the top
        const double before = threadCpuMs();
        await(c.toggleLike(track));
        const double ui = threadCpuMs() - before;
        window.settle();
        if (i >= 2) // the first like and unlike warm the caches
            sample("like_ui_ms", ui);
    }
    return 0;
}

int search(int runs) {
    ControllerHarness harness;
    AppController& c = largeController(harness);
    ShellWindow window(c);
    window.setSection(Section::Library);
    window.settle();
    if (!window.focusSearch())
        return 1;
    const QString word = QStringLiteral("night");
    std::vector<double> keys;
    // The word typed and taken back four times a run: two hundred keys in
    // five runs, so that the 99th percentile is not simply the worst key.
    for (int round = 0; round < runs * 4; ++round) {
        // A key press and release delivered to the window, then the list's
        // polish: the search, the model's rows and the view's rows for them.
        // (QTest's key clicks also run the event loop, and so draw a frame
        // at times and at times not.) The frame is drawn after, untimed.
        const auto press = [&](Qt::Key key, char ch) {
            const QString text = ch ? QString(QLatin1Char(ch)) : QString();
            const Qt::Key code = ch ? Qt::Key(QChar(QLatin1Char(ch)).toUpper().unicode()) : key;
            QElapsedTimer clock;
            clock.start();
            QKeyEvent down(QEvent::KeyPress, code, Qt::NoModifier, text);
            QCoreApplication::sendEvent(window.window(), &down);
            QKeyEvent up(QEvent::KeyRelease, code, Qt::NoModifier, text);
            QCoreApplication::sendEvent(window.window(), &up);
            QCoreApplication::sendPostedEvents();
            if (QQuickItem* list = window.page())
                list->ensurePolished();
            keys.push_back(double(clock.nsecsElapsed()) / 1e6);
            window.settle();
        };
        for (const QChar ch : word)
            press(Qt::Key_unknown, ch.toLatin1());
        if (c.query != word)
            return 1;
        for (qsizetype k = 0; k < word.size(); ++k)
            press(Qt::Key_Backspace, 0);
        if (!c.query.isEmpty())
            return 1;
    }
    for (double ms : keys)
        sample("keystroke_ms", ms);
    return 0;
}

// The UI thread's time for the checkpoint a playing track makes every 30 s,
// offline (here in demo mode), over 50,000 events: a new event, then the
// same one again, as a track plays on.
int checkpoint(int runs) {
    ControllerHarness harness;
    AppController& c = largeController(harness);
    c.ticker.stop();
    c.current = c.tracks[0];
    c.playedAt = QDateTime::currentDateTimeUtc();
    for (int run = 0; run < runs; ++run) {
        c.eventId = QStringLiteral("bench-event-%1").arg(run);
        for (int again = 0; again < 2; ++again) {
            c.listened = 30.0 * (again + 1);
            const double before = threadCpuMs();
            await(c._checkpoint());
            sample("checkpoint_ui_ms", threadCpuMs() - before);
        }
    }
    return 0;
}

// Where start-up with the large cache spends its time, without a window:
// loading the store, then the refresh that fails against an unreachable server.
int load(int runs) {
    ControllerHarness harness;
    harness.saveAccount(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("anna"),
                        QStringLiteral("bench-token-not-a-secret"));
    {
        AppController& c = harness.start();
        fillLargeLibrary(c);
        await(saveLibrary(c));
    }
    for (int run = 0; run < runs; ++run) {
        AppController& c = harness.start();
        QElapsedTimer clock;
        clock.start();
        double ui = threadCpuMs();
        await(c._openStore());
        sample("load_store_ms", double(clock.nsecsElapsed()) / 1e6);
        sample("load_store_ui_ms", threadCpuMs() - ui);
        clock.start();
        ui = threadCpuMs();
        await(c.refresh());
        sample("load_refresh_ms", double(clock.nsecsElapsed()) / 1e6);
        sample("load_refresh_ui_ms", threadCpuMs() - ui);
        clock.start();
        c._localSuggestions();
        sample("load_suggestions_ms", double(clock.nsecsElapsed()) / 1e6);
    }
    return 0;
}

int scroll(int runs) {
    ControllerHarness harness;
    AppController& c = largeController(harness);
    ShellWindow window(c);
    window.setSection(Section::Library);
    window.settle();
    QQuickItem* list = window.page();
    if (!list || list->property("count").toInt() != 5000)
        return 1;
    for (int run = 0; run < runs; ++run) {
        list->setProperty("contentY", list->property("originY").toDouble());
        window.settle();
        std::vector<double> frames;
        // 200 px a frame: 12,000 px/s at 60 frames a second, a fast fling.
        while (!list->property("atYEnd").toBool()) {
            QElapsedTimer clock;
            clock.start();
            list->setProperty("contentY", list->property("contentY").toDouble() + 200);
            QCoreApplication::sendPostedEvents();
            window.window()->grabWindow();
            frames.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        std::sort(frames.begin(), frames.end());
        sample("scroll_p99_ms", frames[std::min(frames.size() - 1, frames.size() * 99 / 100)]);
        sample("scroll_worst_ms", frames.back());
    }
    return 0;
}

int idle(int runs) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("long.wav"));
    const double seconds = 15.0 + 10.5 * runs;
    if (!writeSineWav(file, seconds, 44100, 2))
        return 1;
    ControllerHarness harness;
    AppController& c = largeController(harness);
    ShellWindow window(c);
    window.setSection(Section::Library);
    window.settle();
    if (playUntilSound(c, localTrack(QStringLiteral("long"), file, seconds)) < 0)
        return 1;
    wait(2000);
    QHash<int, qint64> emitted;
    const EverySignal announced(&c, [&](int signal) { ++emitted[signal]; });
    QSignalSpy reports(c.audio->player(), &MpvPlayer::positionChanged);
    for (int run = 0; run < runs; ++run) {
        emitted.clear();
        reports.clear();
        const double before = processCpuMs();
        wait(10000);
        if (!c.playing || reports.isEmpty())
            return 1;
        sample("idle_cpu_percent", (processCpuMs() - before) / 10000.0 * 100.0);
        double listeners = 0;
        for (const QMetaMethod& signal : announced.watched)
            if (const qint64 n = emitted.value(signal.methodIndex()))
                // Less the connection of `announced` itself.
                listeners += double(n) * (Receivers::of(&c, signal) - 1);
        sample("idle_listeners_per_report", listeners / double(reports.size()));
        sample("idle_listeners_per_second", listeners / 10.0);
        sample("idle_position_reports_per_second", double(reports.size()) / 10.0);
    }
    return 0;
}

// mpv's command-line player on a file like idle's, without a window, over
// the same 10 s spans: what playing alone takes.
int mpvIdle(int runs) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("long.wav"));
    const double seconds = 15.0 + 10.5 * runs;
    if (!writeSineWav(file, seconds, 44100, 2))
        return 1;
    const QByteArray output = qgetenv("TAVUNE_AUDIO_OUTPUT");
    QProcess p;
    p.start(QStringLiteral("mpv"),
            {QStringLiteral("--no-config"), QStringLiteral("--no-video"),
             QStringLiteral("--no-terminal"),
             QStringLiteral("--ao=") +
                 (output.isEmpty() ? QStringLiteral("pulse,alsa") : QString::fromLatin1(output)),
             file});
    if (!p.waitForStarted())
        return 1;
    // User and system time of mpv and its threads, from /proc.
    const auto cpuMs = [pid = p.processId()] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return -1.0;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return -1.0;
        // utime and stime: the 14th and 15th fields of the line.
        return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 /
               double(sysconf(_SC_CLK_TCK));
    };
    wait(2000);
    for (int run = 0; run < runs; ++run) {
        const double before = cpuMs();
        wait(10000);
        const double after = cpuMs();
        if (before < 0 || after < 0)
            return 1;
        sample("mpv_idle_cpu_percent", (after - before) / 10000.0 * 100.0);
    }
    p.kill();
    p.waitForFinished();
    return 0;
}

int play(int runs) {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.wav"));
    const QString b = dir.filePath(QStringLiteral("b.wav"));
    if (!writeSineWav(a, 10.0, 44100, 2) || !writeSineWav(b, 10.0, 44100, 2))
        return 1;
    ControllerHarness harness;
    AppController& c = harness.start();
    const Track ta = localTrack(QStringLiteral("a"), a, 10);
    const Track tb = localTrack(QStringLiteral("b"), b, 10);
    playUntilSound(c, tb); // libmpv's first open sets up the audio output
    for (int i = 0; i < runs; ++i) {
        const double ms = playUntilSound(c, i % 2 ? tb : ta);
        if (ms < 0)
            return 1;
        sample("play_ms", ms);
    }
    return 0;
}

// The first play of a player that nothing used before: libmpv's libraries
// load and its engine starts on the way. One sample per process (the
// libraries stay loaded once they are).
int firstPlay() {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.wav"));
    if (!writeSineWav(a, 10.0, 44100, 2))
        return 1;
    ControllerHarness harness;
    AppController& c = harness.start();
    const double ms = playUntilSound(c, localTrack(QStringLiteral("a"), a, 10));
    if (ms < 0)
        return 1;
    sample("first_play_ms", ms);
    return 0;
}

// mpv's own time from starting the file to a position past 0, taken inside
// mpv so that starting the process does not count.
int mpv(int runs) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.wav"));
    const QString script = dir.filePath(QStringLiteral("sound.lua"));
    if (!writeSineWav(file, 10.0, 44100, 2))
        return 1;
    QFile lua(script);
    if (!lua.open(QIODevice::WriteOnly))
        return 1;
    lua.write("local t0\n"
              "mp.register_event('start-file', function() t0 = mp.get_time() end)\n"
              "mp.observe_property('time-pos', 'number', function(_, v)\n"
              "  if t0 and v and v > 0 then\n"
              "    io.stdout:write(string.format('sound %.3f\\n', (mp.get_time() - t0) * 1000))\n"
              "    io.stdout:flush()\n"
              "    t0 = nil\n"
              "    mp.command('quit')\n"
              "  end\n"
              "end)\n");
    lua.close();
    const QByteArray output = qgetenv("TAVUNE_AUDIO_OUTPUT");
    for (int i = 0; i < runs + 1; ++i) {
        QProcess p;
        p.start(QStringLiteral("mpv"),
                {QStringLiteral("--no-config"), QStringLiteral("--no-video"),
                 QStringLiteral("--no-terminal"),
                 QStringLiteral("--ao=") + (output.isEmpty() ? QStringLiteral("pulse,alsa")
                                                             : QString::fromLatin1(output)),
                 QStringLiteral("--script=") + script, file});
        if (!p.waitForFinished(15000))
            return 1;
        const QByteArray out = p.readAllStandardOutput();
        const qsizetype at = out.indexOf("sound ");
        if (at < 0) {
            std::fprintf(stderr, "mpv did not report sound: %s\n", out.constData());
            return 1;
        }
        if (i > 0) // the first run fills the page cache
            sample("mpv_ms", out.mid(at + 6, out.indexOf('\n', at) - at - 6).toDouble());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Drawn as the player would draw here.
    renderer::apply(renderer::decide(renderer::gather(Preferences())).choice);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    if (mode == "like")
        return like(runs);
    if (mode == "search")
        return search(runs);
    if (mode == "load")
        return load(runs);
    if (mode == "checkpoint")
        return checkpoint(runs);
    if (mode == "scroll")
        return scroll(runs);
    if (mode == "idle")
        return idle(runs);
    if (mode == "play")
        return play(runs);
    if (mode == "firstplay")
        return firstPlay();
    if (mode == "mpv")
        return mpv(runs);
    if (mode == "mpvidle")
        return mpvIdle(runs);
    std::fprintf(stderr, "usage: bench_window "
                         "like|search|scroll|load|checkpoint|idle|play|firstplay|mpv [runs]\n");
    return 2;
}

#include "bench_window.moc"
