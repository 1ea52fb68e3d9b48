import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavune.Core
import Tavune.Ui

// The track block and play/pause along the bottom of the window.
// (Transport, progress, queue and sound controls come with the player bar.)
Rectangle {
    id: bar

    readonly property var track: Controller.current

    color: "#0B0B0E"
    implicitHeight: 76

    Rectangle {
        width: parent.width
        height: 1
        color: Theme.divider
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12

        CoverArt {
            size: 46
            seed: bar.track !== undefined && !Controller.gameActive ? bar.track.colorSeed : 99
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "playerTitle"
                Layout.fillWidth: true
                text: Controller.gameActive ? "Угадай трек"
                      : bar.track !== undefined ? bar.track.title : "Музыка ждёт тебя"
                color: Theme.textOnSurface
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Bold
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                text: Controller.gameActive ? "Пять секунд • четыре варианта"
                      : bar.track !== undefined ? bar.track.artist : "Выбери трек и нажми play"
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 13
                elide: Text.ElideRight
            }
        }
        AbstractButton {
            objectName: "playButton"
            implicitWidth: 38
            implicitHeight: 38
            focusPolicy: Qt.TabFocus
            background: Rectangle {
                radius: width / 2
                color: parent.down ? Qt.darker(Theme.accent, 1.15) : Theme.accent
            }
            contentItem: Item {
                Icon {
                    anchors.centerIn: parent
                    visible: !Controller.buffering
                    symbol: Controller.playing ? "pause" : "play"
                    size: 22
                    color: Theme.textOnPrimary
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    visible: Controller.buffering
                    running: visible
                    Material.accent: Theme.textOnPrimary
                }
            }
            ToolTip.visible: hovered
            ToolTip.text: Controller.playing ? "Пауза" : "Слушать"
            ToolTip.delay: Theme.tooltipDelay
            onClicked: Controller.startTogglePlay()
        }
        IconButton {
            symbol: "next"
            tip: "Следующий трек"
            focusPolicy: Qt.TabFocus
            onClicked: Controller.startNext()
        }
    }
}
