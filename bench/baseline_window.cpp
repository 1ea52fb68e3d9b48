// The smallest Qt Quick program with a window: a QGuiApplication and a
// QQmlApplicationEngine showing a Rectangle and a Text. Start-up and memory of
// the player are reported against this program, measured in the same run
// with the same platform and rendering backend: it draws with the renderer
// the player would choose here.
//
// Prints "mapped" on stdout once its first frame is on screen; stays open
// until it is terminated.
#include "platform/preferences.h"
#include "platform/rendererchoice.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char* argv[]) {
    renderer::apply(renderer::decide(renderer::gather(Preferences())).choice);
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(QByteArrayLiteral("import QtQuick\n"
                                      "Window {\n"
                                      "    width: 1280; height: 800; visible: true\n"
                                      "    title: 'Baseline'\n"
                                      "    Rectangle {\n"
                                      "        anchors.fill: parent; color: '#101014'\n"
                                      "        Text { anchors.centerIn: parent; color: 'white';\n"
                                      "               font.pixelSize: 24; text: 'Baseline' }\n"
                                      "    }\n"
                                      "}\n"));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            std::puts("mapped");
            std::fflush(stdout);
        },
        Qt::SingleShotConnection);
    return QGuiApplication::exec();
}
