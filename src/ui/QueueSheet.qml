import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavune.Core
import Tavune.Ui

// What plays next: the queue, from the playing track on, with the tracks
// played before it dimmed above it. A tap plays that entry with the queue
// kept as it is; a row's handle drags it to another place, its menu takes
// it out; "Очистить очередь" keeps only the playing track.
BottomSheet {
    id: sheet

    property var tracks: Controller.queueTracks
    // The playing track's row, -1 when the queue does not hold it.
    readonly property int currentRow: RowFinder.find(tracks, "trackId", Controller.currentId)
    readonly property bool empty: !tracks || tracks.count === 0
    // While a row is dragged: where it was and where it would go.
    property int dragFrom: -1
    property int dragTo: -1

    function dragTowards(sceneY) {
        const y = list.contentItem.mapFromItem(null, 0, sceneY).y
        const row = Math.floor(y / rowHeight)
        dragTo = Math.max(0, Math.min(list.count - 1, row))
        // Near an edge the list scrolls on by itself.
        const inView = list.mapFromItem(null, 0, sceneY).y
        scroller.step = inView < 40 ? -12 : inView > list.height - 40 ? 12 : 0
    }
    function endDrag() {
        scroller.step = 0
        if (dragFrom >= 0 && dragTo >= 0 && dragTo !== dragFrom)
            Controller.runMoveInQueue(dragFrom, dragTo)
        dragFrom = -1
        dragTo = -1
    }
    readonly property int rowHeight: 60

    objectName: "queueSheet"
    // Empty, the sheet is only as tall as its card.
    heightFraction: empty ? 0 : 0.65

    contentItem: ColumnLayout {
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                objectName: "queueHeading"
                Layout.fillWidth: true
                text: qsTr("Дальше в очереди")
                color: Theme.textOnSurface
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: 800
                elide: Text.ElideRight
            }
            PillButton {
                objectName: "clearQueueButton"
                // Only the playing track left: nothing to clear.
                visible: sheet.tracks && sheet.tracks.count > (sheet.currentRow >= 0 ? 1 : 0)
                kind: "text"
                symbol: "clearAll"
                text: qsTr("Очистить очередь")
                onClicked: Controller.runClearQueue()
            }
        }
        EmptyCard {
            objectName: "queueEmptyCard"
            visible: sheet.empty
            Layout.fillWidth: true
            symbol: "queue"
            title: qsTr("Очередь пуста")
            text: qsTr("Включи трек или плейлист, и здесь появится то, что зазвучит дальше.")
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
            // A row being dragged holds the list still.
            interactive: sheet.dragFrom < 0
            ScrollBar.vertical: ScrollBar {}
            moveDisplaced: Transition {
                NumberAnimation { properties: "y"; duration: 120; easing.type: Easing.OutCubic }
            }
            delegate: TrackRow {
                id: entry
                width: ListView.view.width
                height: sheet.rowHeight
                list: sheet.tracks
                numbered: false
                inQueue: true
                // Played already: shown, but stepping back; the dragged row
                // is lifted.
                opacity: index === sheet.dragFrom ? 0.6 : index < sheet.currentRow ? 0.5 : 1
                onDragStarted: {
                    sheet.dragFrom = index
                    sheet.dragTo = index
                }
                onDragMoved: sceneY => sheet.dragTowards(sceneY)
                onDragEnded: sheet.endDrag()
                onStepRequested: by => {
                    const to = index + by
                    if (to >= 0 && to < list.count)
                        Controller.runMoveInQueue(index, to)
                }
            }
            // Where the dragged row would land: a line at that edge.
            Rectangle {
                objectName: "dropMarker"
                parent: list.contentItem
                visible: sheet.dragFrom >= 0 && sheet.dragTo !== sheet.dragFrom
                x: 8
                width: list.width - 16
                height: 2
                radius: 1
                color: Theme.accent
                y: (sheet.dragTo > sheet.dragFrom ? sheet.dragTo + 1 : sheet.dragTo) * sheet.rowHeight - 1
                z: 2
            }
            Timer {
                id: scroller
                property int step: 0
                interval: 16
                repeat: true
                running: step !== 0
                onTriggered: {
                    const most = Math.max(0, list.contentHeight - list.height)
                    list.contentY = Math.max(0, Math.min(most, list.contentY + step))
                }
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
