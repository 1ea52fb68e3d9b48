import QtQuick

// The quality badge of a track: "DEMO · WAV" for a demo track, else the
// format as stored; green for lossless formats.
Rectangle {
    id: badge

    property string format
    property bool demo
    property bool lossless

    readonly property string label: demo ? "DEMO · WAV" : format
    readonly property color textColor: lossless ? Theme.lossless : Theme.lossy

    color: Theme.badge
    radius: 6
    implicitWidth: text.implicitWidth + 12
    implicitHeight: text.implicitHeight + 6

    Text {
        id: text
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: badge.label
        color: badge.textColor
        font.family: Theme.fontFamily
        font.pixelSize: 10
        font.weight: Font.Bold
        font.letterSpacing: 0.4
    }
}
