import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavune.Ui

// The bottom navigation of the narrow layout. The highlight follows the
// shell's section: the library, favourites, downloads and a mix light
// "Музыка", games "Игры", statistics and settings "Настройки", the rest
// "Для тебя".
Rectangle {
    id: bar

    // The shell's section.
    property int section: 0
    signal navigate(int section)

    readonly property int highlighted: [1, 2, 3, 7].includes(section) ? 1
                                     : section === 5 ? 2
                                     : section === 4 || section === 6 ? 3 : 0
    readonly property var destinations: [
        { label: "Для тебя", symbol: "sparkles", section: 0 },
        { label: "Музыка", symbol: "library", section: 1 },
        { label: "Игры", symbol: "gamepad", section: 5 },
        { label: "Настройки", symbol: "tune", section: 6 }
    ]

    color: Theme.sidebar
    implicitHeight: 62

    Rectangle {
        width: parent.width
        height: 1
        color: Theme.divider
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Repeater {
            model: bar.destinations
            delegate: AbstractButton {
                id: destination
                required property var modelData
                required property int index
                readonly property bool current: index === bar.highlighted

                objectName: "bottomDestination"
                Layout.fillWidth: true
                Layout.fillHeight: true
                focusPolicy: Qt.TabFocus
                text: modelData.label

                contentItem: Column {
                    spacing: 3
                    topPadding: 7
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 52
                        height: 28
                        radius: 14
                        color: destination.current ? Theme.highlight : "transparent"
                        Icon {
                            anchors.centerIn: parent
                            symbol: destination.modelData.symbol
                            size: 20
                            color: destination.current ? Theme.accent : Theme.navIcon
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        textFormat: Text.PlainText
                        text: destination.modelData.label
                        color: destination.current ? Theme.accent : Theme.navLabel
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        font.weight: destination.current ? 700 : 500
                    }
                }
                onClicked: bar.navigate(modelData.section)
            }
        }
    }
}
