// tavune-fakeserver: the tests' fake music server on its own, with a generated
// library, so the player can be tried without a real server.

#include "support/fakeserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

// Turns command-line options into a FakeServer's account and generated library, starts it
// listening and then hands control to Qt's event loop. The order counts: account and library are
// in place before listen(), so no client can meet a half-prepared server, and the sign-in details
// are printed only once listening has worked. A number that fails its check ends the process with
// status 2, a failed listen() with status 1. The server and the output stream are locals of main,
// which is enough because exec() returns before they are destroyed.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavune-fakeserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves a generated music library on 127.0.0.1 for the Tavune player to sign in to."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on."),
                                  QStringLiteral("N"), QStringLiteral("8080"));
    const QCommandLineOption trackCount(QStringLiteral("tracks"),
                                        QStringLiteral("Number of generated tracks."),
                                        QStringLiteral("N"), QStringLiteral("200"));
    const QCommandLineOption playlistCount(QStringLiteral("playlists"),
                                           QStringLiteral("Number of generated playlists."),
                                           QStringLiteral("N"), QStringLiteral("8"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of the generated library."),
                                  QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Login of the account."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption password(QStringLiteral("password"),
                                      QStringLiteral("Password of the account."),
                                      QStringLiteral("PASS"));
    const QCommandLineOption admin(QStringLiteral("admin"),
                                   QStringLiteral("Make the account an administrator."));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
                                   QStringLiteral("Do not print each request."));
    parser.addOptions({port, trackCount, playlistCount, seed, user, password, admin, quiet});
    // An unknown option or --help ends the process inside this call. Option values are still
    // unchecked text afterwards, so the numeric ones go through number() below.
    parser.process(app);

    QTextStream err(stderr);
    // The text must be a complete int within both bounds, which are inclusive: for --tracks, 0 and
    // 100000 pass, while 12x, -1 and an empty value do not. Defaults take the same path as typed
    // values.
    const auto number = [&](const QCommandLineOption& option, int low, int high) {
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        if (!ok || value < low || value > high) {
            err << "--" << option.names().first() << " needs a whole number from " << low << " to "
                << high << "\n";
            std::exit(2);
        }
        return value;
    };

    FakeServer server;
    // A long-running server keeps no request log, so memory stays flat.
    server.recordRequests = false;
    // These two options have no default, so value() would give an empty string when they are
    // absent. Testing isSet() first keeps the server's own login and password in that case.
    if (parser.isSet(user))
        server.username = parser.value(user);
    if (parser.isSet(password))
        server.password = parser.value(password);
    server.isAdmin = parser.isSet(admin);
    // The seed's upper bound, 1 << 30, fits in an int and the lower bound is 0, so the conversion
    // to quint32 changes nothing.
    server.generateLibrary(number(trackCount, 0, 100000), number(playlistCount, 0, 1000),
                           quint32(number(seed, 0, 1 << 30)));
    // The range up to 65535 makes the narrowing to quint16 lossless. The port is checked only
    // here, after the library has been generated.
    if (!server.listen(quint16(number(port, 0, 65535)))) {
        err << "Cannot listen on 127.0.0.1:" << parser.value(port)
            << " (is the port in use? try --port)\n";
        return 1;
    }

    QTextStream out(stdout);
    out << "Tavune fake server at " << server.baseUrl() << "\n"
        << "  login:    " << server.username << (server.isAdmin ? " (administrator)" : "") << "\n"
        << "  password: " << server.password << "\n"
        << "  library:  " << server.tracks.size() << " tracks, " << server.playlists.size()
        << " playlists\n"
        << "In the player: Settings -> server " << server.baseUrl()
        << ", then the login and password above. Ctrl+C stops the server.\n";
    // The stream buffers its text and lives as long as the event loop runs, so without this flush
    // the sign-in details could stay unseen while the server is working.
    out.flush();

    if (!parser.isSet(quiet)) {
        QObject::connect(&server, &FakeServer::requestReceived, &server,
                         [&out](const FakeServer::Recorded& r) {
                             out << r.method << ' ' << r.path;
                             // The fully encoded form keeps spaces and non-ASCII characters as
                             // percent escapes.
                             if (!r.query.isEmpty())
                                 out << '?' << r.query.toString(QUrl::FullyEncoded);
                             if (!r.route.isEmpty())
                                 out << "  [" << r.route << ']';
                             out << "\n";
                             out.flush();
                         });
    }
    return QCoreApplication::exec();
}
