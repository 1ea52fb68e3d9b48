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
    property int section: Section.Home
    signal navigate(int section)

    // The row of `destinations` lit.
    readonly property int highlighted:
        [Section.Library, Section.Favourites, Section.Downloads, Section.Mix].includes(section) ? 1
        : section === Section.Games ? 2
        : section === Section.Statistics || section === Section.Settings ? 3 : 0
    readonly property var destinations: [
        { label: qsTr("Для тебя"), symbol: "sparkles", section: Section.Home },
        { label: qsTr("Музыка"), symbol: "library", section: Section.Library },
        { label: qsTr("Игры"), symbol: "gamepad", section: Section.Games },
        { label: qsTr("Настройки"), symbol: "tune", section: Section.Settings }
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

                FocusRing {
                    radius: 12
                    shown: destination.visualFocus
                }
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
