// Process start to sound: the player started in demo mode and asked to play
// through the desktop's media controls (MPRIS Play) as soon as its name is on
// the session bus, against mpv's command-line player started on a file of the
// same kind, each until its playing position first passes 0. The two alternate
// round by round. Runs on a display with a session bus of its own; the player
// prints "sound" when TAVUNE_STARTUP_MARKS is set.
//
//   bench_sound <rounds> <player> <demo XDG_DATA_HOME> <demo XDG_CONFIG_HOME> <audio file>
//
// Prints one "sample <name> <value>" line per measurement.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

void sample(const char* name, double value) {
    std::printf("sample %s %.3f\n", name, value);
    std::fflush(stdout);
}

// Runs the event loop until the process prints `mark` on a line of its own
// or 20 s pass; the time since `clock` started, in milliseconds.
std::optional<double> waitForMark(QProcess& p, const QElapsedTimer& clock, const QByteArray& mark) {
    QByteArray out;
    QEventLoop loop;
    std::optional<double> at;
    const auto read = [&] {
        out += p.readAllStandardOutput();
        if (!at && out.contains(mark + '\n')) {
            at = double(clock.nsecsElapsed()) / 1e6;
            loop.quit();
        }
    };
    QObject::connect(&p, &QProcess::readyReadStandardOutput, &loop, read);
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    read();
    if (!at)
        loop.exec();
    return at;
}

void end(QProcess& p) {
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
    }
}

std::optional<double> playerToSound(const QString& program, const QProcessEnvironment& env) {
    const QString service = QStringLiteral("org.mpris.MediaPlayer2.tavune");
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusServiceWatcher watcher(service, bus, QDBusServiceWatcher::WatchForRegistration);
    // Play as soon as the media controls can see the player: before it is
    // ready, it plays once it is.
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &watcher, [&] {
        bus.asyncCall(QDBusMessage::createMethodCall(
            service, QStringLiteral("/org/mpris/MediaPlayer2"),
            QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Play")));
    });
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    p.start(program, {});
    const std::optional<double> sound = waitForMark(p, clock, "sound");
    end(p);
    return sound;
}

std::optional<double> mpvToSound(const QString& script, const QString& file) {
    const QByteArray output = qgetenv("TAVUNE_AUDIO_OUTPUT");
    QProcess p;
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral("mpv"),
            {QStringLiteral("--no-config"), QStringLiteral("--no-video"),
             QStringLiteral("--no-terminal"),
             QStringLiteral("--ao=") +
                 (output.isEmpty() ? QStringLiteral("pulse,alsa") : QString::fromLatin1(output)),
             QStringLiteral("--script=") + script, file});
    const std::optional<double> sound = waitForMark(p, clock, "sound");
    end(p);
    return sound;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 6) {
        std::fprintf(stderr, "usage: bench_sound <rounds> <player> <demo data home> "
                             "<demo config home> <audio file>\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const QString player = QString::fromLocal8Bit(argv[2]);
    QProcessEnvironment demo = QProcessEnvironment::systemEnvironment();
    demo.insert(QStringLiteral("TAVUNE_STARTUP_MARKS"), QStringLiteral("1"));
    demo.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromLocal8Bit(argv[3]));
    demo.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromLocal8Bit(argv[4]));
    const QString file = QString::fromLocal8Bit(argv[5]);

    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("sound.lua"));
    QFile lua(script);
    if (!lua.open(QIODevice::WriteOnly))
        return 1;
    lua.write("mp.observe_property('time-pos', 'number', function(_, v)\n"
              "  if v and v > 0 then\n"
              "    io.stdout:write('sound\\n')\n"
              "    io.stdout:flush()\n"
              "    mp.command('quit')\n"
              "  end\n"
              "end)\n");
    lua.close();

    // Once each before measuring, for the page cache.
    playerToSound(player, demo);
    mpvToSound(script, file);
    for (int round = 0; round < rounds; ++round) {
        const std::optional<double> ours = playerToSound(player, demo);
        const std::optional<double> theirs = mpvToSound(script, file);
        if (!ours || !theirs) {
            std::fprintf(stderr, "round %d: %s did not report sound\n", round,
                         ours ? "mpv" : "the player");
            return 1;
        }
        sample("start_sound_ms", *ours);
        sample("mpv_start_sound_ms", *theirs);
        sample("start_sound_ratio", *ours / *theirs);
    }
    return 0;
}
