import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavune.Core
import Tavune.Ui

// One track in a list: number, cover, title over artist, quality badge,
// length and the offline mark. A tap plays it with its list as the queue.
// (The like button and the actions menu come with the library pages.)
ItemDelegate {
    id: row

    required property int index
    required property string trackId
    required property string title
    required property string artist
    required property string format
    required property bool demo
    required property bool lossless
    required property bool downloaded
    required property int colorSeed
    required property string durationText

    // The list model the row belongs to; played as the queue.
    property var list: null
    property bool numbered: true

    readonly property bool narrow: Window.width < 600
    readonly property bool isCurrent: Controller.currentId === trackId

    objectName: "trackRow"
    implicitHeight: 60
    padding: 0
    leftPadding: 8
    rightPadding: 12
    focusPolicy: Qt.TabFocus

    background: Rectangle {
        radius: 12
        color: row.isCurrent ? "#1A1724" : (row.hovered ? Theme.hover : "transparent")
    }

    contentItem: RowLayout {
        spacing: 12

        Item {
            visible: row.numbered && !row.narrow
            implicitWidth: 27
            implicitHeight: 20
            Text {
                anchors.centerIn: parent
                visible: !row.isCurrent
                text: row.index + 1
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            Icon {
                anchors.centerIn: parent
                visible: row.isCurrent
                symbol: "equalizer"
                size: 18
                color: Theme.accent
            }
        }
        CoverArt {
            size: 42
            seed: row.colorSeed
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: row.title
                color: row.isCurrent ? Theme.accent : Theme.textOnSurface
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Bold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                Layout.fillWidth: true
                text: row.artist
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 13
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Quality {
            objectName: "qualityBadge"
            visible: !row.narrow
            format: row.format
            demo: row.demo
            lossless: row.lossless
        }
        Text {
            visible: !row.narrow
            Layout.preferredWidth: 44
            horizontalAlignment: Text.AlignRight
            text: row.durationText
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        Icon {
            visible: !row.narrow
            opacity: row.downloaded ? 1 : 0
            symbol: "offline"
            size: 17
            color: Theme.lossless
        }
    }

    onClicked: if (list) Controller.startPlayFrom(list, index)
}
