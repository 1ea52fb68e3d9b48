import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// What plays next: the queue as it was when the sheet opened. A tap plays
// that entry with the queue kept as it is.
BottomSheet {
    id: sheet

    // A list of its own, made at opening (Controller.queueSnapshot()).
    property var tracks: null

    objectName: "queueSheet"
    heightFraction: 0.65

    contentItem: ColumnLayout {
        spacing: 12
        Text {
            objectName: "queueHeading"
            text: "Дальше в очереди"
            color: Theme.textOnSurface
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.weight: 800
        }
        ListView {
            objectName: "queueList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: sheet.tracks
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            delegate: TrackRow {
                width: ListView.view.width
                list: sheet.tracks
                numbered: false
            }
        }
    }
}
