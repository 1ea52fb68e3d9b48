#include "audio/mpvplayer.h"
#include "audio/tavuneaudio.h"
#include "controller/appcontroller.h"
#include "controller/tasks.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

#include <clocale>

int main(int argc, char* argv[]) {
    // 1. The window toolkit.
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("tavune"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tavune"));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    // 2–3. libmpv (it parses numbers with the C locale only) and the player.
    std::setlocale(LC_NUMERIC, "C");
    MpvPlayer player;
    TavuneAudio audio(&player);

    // 4. The controller.
    AppController controller(&audio);

    // 5. The window, with the controller bound for every view below it.
    controllerProvider::registerTypes();
    controllerProvider::bind(&controller);
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;

    // 6. Start-up; the window shows its not-ready state meanwhile.
    detach(controller.initialize(), "start-up");

    const int rc = QGuiApplication::exec();
    controller.dispose();
    controllerProvider::unbind();
    return rc;
}
