import QtQuick
import QtQuick.Controls.Material

ApplicationWindow {
    width: 1100
    height: 720
    visible: true
    title: "Tavune"
    color: "#0B0D12"
    Material.theme: Material.Dark

    Label {
        anchors.centerIn: parent
        text: "Tavune"
        font.pixelSize: 32
        color: "#E8EAF0"
    }
}
