import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavune.Core
import Tavune.Ui

// What plays next: the queue as it was when the sheet opened, shown from
// the playing track on, with the tracks played before it dimmed above it.
// A tap plays that entry with the queue kept as it is.
BottomSheet {
    id: sheet

    // A list of its own, made at opening (Controller.queueSnapshot()).
    property var tracks: null
    // The playing track's row, -1 when the queue does not hold it.
    readonly property int currentRow: RowFinder.find(tracks, "trackId", Controller.currentId)
    readonly property bool empty: !tracks || tracks.count === 0

    objectName: "queueSheet"
    // Empty, the sheet is only as tall as its card.
    heightFraction: empty ? 0 : 0.65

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
        EmptyCard {
            objectName: "queueEmptyCard"
            visible: sheet.empty
            Layout.fillWidth: true
            symbol: "queue"
            title: "Очередь пуста"
            text: "Включи трек или плейлист, и здесь появится то, что зазвучит дальше."
        }
        ListView {
            id: list
            objectName: "queueList"
            visible: !sheet.empty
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
                // Played already: shown, but stepping back.
                opacity: index < sheet.currentRow ? 0.5 : 1
            }
            // Opens at the playing track, with one played row above it when
            // there is one. The view's height is known only once laid out.
            property bool placed: false
            onHeightChanged: {
                if (placed || height <= 0 || sheet.currentRow < 0)
                    return
                placed = true
                positionViewAtIndex(Math.max(0, sheet.currentRow - 1), ListView.Beginning)
            }
        }
    }
}
