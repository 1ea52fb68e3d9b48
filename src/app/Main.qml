import QtQuick
import QtQuick.Controls.Material
import Tavune.Core

ApplicationWindow {
    id: window
    width: 1100
    height: 720
    visible: true
    title: "Tavune"
    color: "#0B0D12"
    Material.theme: Material.Dark

    Column {
        anchors.centerIn: parent
        spacing: 16

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Tavune"
            font.pixelSize: 32
            color: "#E8EAF0"
        }
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: !Controller.ready
            visible: running
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: Controller.ready
            text: Controller.trackCount + " треков • твоя личная библиотека"
            color: "#9AA0AE"
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: Controller.message !== ""
            text: Controller.message
            color: "#FF8A80"
        }
    }
}
