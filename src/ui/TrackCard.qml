import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavune.Core
import Tavune.Ui

// One suggestion as a tile: the square cover with the quality badge and a
// play mark, then title, artist and the reason. A tap plays it with all
// suggestions as the queue.
ItemDelegate {
    id: tile

    required property int index
    required property string title
    required property string artist
    required property string reason
    required property string format
    required property bool demo
    required property bool lossless
    required property int colorSeed

    objectName: "trackCard"
    padding: 0
    focusPolicy: Qt.TabFocus
    background: Item {}
    Accessible.name: title + " — " + artist
    onClicked: Controller.startPlaySuggestion(index)

    FocusRing {
        anchors.margins: -4
        radius: 14
        shown: tile.visualFocus
    }

    contentItem: ColumnLayout {
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: width
            CoverArt {
                anchors.fill: parent
                seed: tile.colorSeed
                opacity: tile.hovered ? 0.85 : 1
            }
            Quality {
                x: 10
                y: 10
                format: tile.format
                demo: tile.demo
                lossless: tile.lossless
            }
            Rectangle {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 10
                width: 38
                height: 38
                radius: 19
                color: Theme.accent
                Icon {
                    anchors.centerIn: parent
                    symbol: "play"
                    size: 24
                    color: Theme.textOnPrimary
                }
            }
        }
        Text {
            objectName: "trackCardTitle"
            Layout.fillWidth: true
            Layout.topMargin: 10
            textFormat: Text.PlainText
            text: tile.title
            color: Theme.textOnSurface
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: 700
            elide: Text.ElideRight
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 3
            textFormat: Text.PlainText
            text: tile.artist
            color: "#C9C9D4"
            font.family: Theme.fontFamily
            font.pixelSize: 13
            elide: Text.ElideRight
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 4
            textFormat: Text.PlainText
            // The player's own reasons are translated; the server's stay as it wrote them.
            text: qsTranslate("Ranking", tile.reason)
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: 12
            elide: Text.ElideRight
        }
    }
}
