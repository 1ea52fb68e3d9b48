import QtQuick
import QtQuick.Controls.Material
import Tavune.Ui

// The application frame: the title, the dark theme and the shell as its one
// screen. The toolkit's own texts stay in US English; the program's are Russian.
ApplicationWindow {
    id: app

    width: 1280
    height: 800
    minimumWidth: 360
    minimumHeight: 520
    visible: true
    title: "Tavune"
    color: Theme.background
    locale: Qt.locale("en_US")
    font.family: Theme.fontFamily

    Material.theme: Material.Dark
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.textOnSurface

    Shell {
        id: shell
        objectName: "shell"
        anchors.fill: parent
    }
}
