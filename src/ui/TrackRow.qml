import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavune.Core
import Tavune.Ui

// One track in a list: number, cover, title over artist, quality badge,
// length, download progress or the offline mark, like button and the
// actions menu. A tap elsewhere plays it with its list as the queue.
ItemDelegate {
    id: row

    required property int index
    required property string trackId
    required property string title
    required property string artist
    required property string album
    required property string genre
    required property string format
    required property bool demo
    required property bool lossless
    required property bool liked
    required property bool downloaded
    required property int colorSeed
    required property string durationText

    // The list model the row belongs to; played as the queue.
    property var list: null
    property bool numbered: true
    // The mix the row is shown in, "" for none.
    property string mixId
    // Shown in the queue: its menu takes the track out of the queue, and a
    // handle at its start drags it to another place (so does Alt+Up/Down).
    property bool inQueue: false

    // The handle was pressed, moved to `sceneY` or let go.
    signal dragStarted()
    signal dragMoved(real sceneY)
    signal dragEnded()
    // Alt+Up/Down on the row: one place up (-1) or down (+1).
    signal stepRequested(int by)

    readonly property bool narrow: Window.width < 600
    readonly property bool isCurrent: Controller.currentId === trackId
    readonly property var progress: Controller.downloadProgress[trackId]
    property var menu: null
    // Set while the list keeps the row aside for reuse; it is not shown then.
    property bool pooled: false

    // The actions menu's own entries for this track as it is now: { key, text }.
    // One entry per mix follows them.
    function menuEntries() {
        const entries = []
        if (!isCurrent) {
            entries.push({ key: "play-next", text: qsTr("Играть следующим") })
            if (!inQueue)
                entries.push({ key: "enqueue", text: qsTr("Добавить в очередь") })
            else
                entries.push({ key: "dequeue", text: qsTr("Убрать из очереди") })
        }
        entries.push({ key: "artist", text: qsTr("Страница исполнителя") })
        if (!downloaded)
            entries.push({ key: "download", text: qsTr("Скачать для офлайна") })
        else if (!demo)
            entries.push({ key: "remove", text: qsTr("Удалить скачанную копию") })
        entries.push({ key: "info", text: qsTr("Качество и информация") })
        if (Controller.isAdmin && Controller.online && !demo)
            entries.push({ key: "edit", text: qsTr("Название, исполнитель и жанр") })
        entries.push({ key: "hide", text: qsTr("Не рекомендовать") })
        if (mixId !== "")
            entries.push({ key: "remove-mix", text: qsTr("Убрать из плейлиста") })
        return entries
    }

    // Under the "⋮" button, or where the row was clicked with the right button.
    function openMenu(at) {
        if (menu)
            menu.close()
        menu = menuComponent.createObject(menuButton, { trackId: trackId, entries: menuEntries() })
        if (at)
            menu.popup(row, at.x, at.y)
        else
            menu.popup(menuButton, 0, menuButton.height)
    }

    // A menu of a row that was since reused for another track, or left the
    // screen, does nothing.
    function stillShows(forTrack) {
        return forTrack === trackId && visible
    }

    function choose(key, forTrack) {
        if (!stillShows(forTrack))
            return
        switch (key) {
        case "play-next": Controller.runPlayNext(list, trackId); break
        case "enqueue": Controller.runAddToQueue(list, trackId); break
        case "dequeue": Controller.runRemoveFromQueue(index); break
        case "artist": Controller.runOpenArtist(artist); break
        case "download": Controller.startDownload(list, trackId); break
        case "remove": Controller.startRemoveDownload(list, trackId); break
        case "info": Dialogs.informationDialog(Overlay.overlay, list, trackId, title); break
        case "edit": Dialogs.editTrackDialog(Overlay.overlay, list, row); break
        case "hide": Controller.startHide(list, trackId); break
        case "remove-mix": Controller.startRemoveFromMix(list, trackId, mixId); break
        }
    }

    function addToMix(toMix, forTrack) {
        if (stillShows(forTrack))
            Controller.startAddToMix(list, trackId, toMix)
    }

    objectName: "trackRow"
    implicitHeight: 60
    padding: 0
    leftPadding: 8
    rightPadding: 4
    focusPolicy: Qt.TabFocus
    Accessible.name: title + " — " + artist

    Keys.onPressed: event => {
        if (!inQueue || event.modifiers !== Qt.AltModifier)
            return
        if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
            stepRequested(event.key === Qt.Key_Up ? -1 : 1)
            event.accepted = true
        }
    }
    Keys.onDeletePressed: event => {
        if (inQueue && !isCurrent) {
            Controller.runRemoveFromQueue(index)
            event.accepted = true
        }
    }

    ListView.onPooled: {
        pooled = true
        if (menu)
            menu.close()
    }
    ListView.onReused: pooled = false
    // A list refilled in place gives the row another track: its menu was
    // for the one before.
    onTrackIdChanged: if (menu) menu.close()

    background: Rectangle {
        radius: 12
        color: row.isCurrent ? "#1A1724" : (row.hovered ? Theme.hover : "transparent")
    }
    FocusRing {
        radius: 12
        shown: row.visualFocus
    }
    // The right button anywhere on the row opens the "⋮" menu; the left
    // button goes through to the row and its buttons.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: mouse => row.openMenu(Qt.point(mouse.x, mouse.y))
    }

    contentItem: RowLayout {
        spacing: 12

        Item {
            objectName: "dragHandle"
            visible: row.inQueue
            implicitWidth: 20
            implicitHeight: 40
            Layout.rightMargin: -6
            Icon {
                anchors.centerIn: parent
                symbol: "dragHandle"
                size: 20
                color: handleArea.containsMouse || handleArea.pressed ? Theme.textOnSurface
                                                                      : Theme.textMuted
            }
            MouseArea {
                id: handleArea
                objectName: "dragHandleArea"
                anchors.fill: parent
                anchors.margins: -4
                hoverEnabled: true
                preventStealing: true
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Перетащить в очереди: %1").arg(row.title)
                cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                onPressed: row.dragStarted()
                onPositionChanged: mouse => {
                    if (pressed)
                        row.dragMoved(mapToItem(null, mouse.x, mouse.y).y)
                }
                onReleased: row.dragEnded()
                onCanceled: row.dragEnded()
            }
        }
        Item {
            objectName: "rowNumber"
            visible: row.numbered && !row.narrow
            implicitWidth: 27
            implicitHeight: 20
            Text {
                anchors.centerIn: parent
                visible: !row.isCurrent
                textFormat: Text.PlainText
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
                objectName: "rowTitle"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: row.title
                color: row.isCurrent ? Theme.accent : Theme.textOnSurface
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Bold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                id: artistText
                objectName: "rowArtist"
                // As wide as the name, up to the whole column: the name is
                // what opens the artist, the rest of the row plays the track.
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                textFormat: Text.PlainText
                text: row.artist
                color: artistArea.containsMouse ? Theme.textOnSurface : Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.underline: artistArea.containsMouse
                elide: Text.ElideRight
                maximumLineCount: 1
                MouseArea {
                    id: artistArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    Accessible.role: Accessible.Link
                    Accessible.name: qsTr("Страница исполнителя %1").arg(row.artist)
                    onClicked: Controller.runOpenArtist(row.artist)
                }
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
            objectName: "rowDuration"
            visible: !row.narrow
            Layout.preferredWidth: 44
            horizontalAlignment: Text.AlignRight
            textFormat: Text.PlainText
            text: row.durationText
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        Item {
            implicitWidth: 20
            implicitHeight: 20
            visible: row.progress !== undefined || !row.narrow
            ProgressRing {
                objectName: "downloadProgress"
                anchors.fill: parent
                visible: row.progress !== undefined
                value: row.progress !== undefined ? row.progress : 0
            }
            Icon {
                objectName: "offlineMark"
                anchors.centerIn: parent
                visible: row.progress === undefined && !row.narrow && row.downloaded
                symbol: "offline"
                size: 17
                color: Theme.lossless
            }
        }
        IconButton {
            objectName: "likeButton"
            symbol: row.liked ? "heart" : "heartOutline"
            symbolColor: row.liked ? Theme.accent : Theme.textMuted
            symbolSize: 20
            tip: row.liked ? qsTr("Убрать из избранного") : qsTr("В избранное")
            focusPolicy: Qt.TabFocus
            onClicked: Controller.startToggleLike(row.list, row.trackId)
        }
        IconButton {
            id: menuButton
            objectName: "trackMenuButton"
            symbol: "more"
            symbolColor: Theme.textMuted
            symbolSize: 20
            tip: qsTr("Действия с треком")
            focusPolicy: Qt.TabFocus
            onClicked: row.openMenu()
        }
    }

    onClicked: if (list) Controller.startPlayFrom(list, index)

    Component {
        id: menuComponent
        Menu {
            id: menu
            property string trackId
            property var entries: []
            objectName: "trackMenu"
            Material.background: "#1A1A20"
            // Drawn by us: the style's elevated background needs a layer
            // effect that not every renderer draws.
            background: Rectangle {
                implicitWidth: 280
                color: "#1A1A20"
                radius: 12
                border.color: "#2A2A33"
            }
            onClosed: destroy()
            Instantiator {
                model: menu.entries
                delegate: MenuEntry {
                    required property var modelData
                    key: modelData.key
                    text: modelData.text
                    onTriggered: row.choose(key, menu.trackId)
                }
                onObjectAdded: (index, item) => menu.insertItem(index, item)
                onObjectRemoved: (index, item) => menu.removeItem(item)
            }
            Instantiator {
                model: Controller.mixList
                delegate: MenuEntry {
                    required property string mixId
                    required property string name
                    key: mixId
                    text: qsTr("В плейлист: %1").arg(name)
                    onTriggered: row.addToMix(mixId, menu.trackId)
                }
                onObjectAdded: (index, item) => menu.insertItem(menu.entries.length + index, item)
                onObjectRemoved: (index, item) => menu.removeItem(item)
            }
        }
    }

    // An entry of the actions menu; `key` names it.
    component MenuEntry: MenuItem {
        id: entry
        property string key
        objectName: "trackMenuItem"
        font.family: Theme.fontFamily
        // The style's label reads markup in a playlist's name (and cannot
        // load the images it names), so the entry draws its text itself.
        contentItem: Text {
            textFormat: Text.PlainText
            text: entry.text
            font: entry.font
            color: entry.enabled ? entry.Material.foreground : entry.Material.hintTextColor
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }

    // A small circular progress, 0 to 1.
    component ProgressRing: Canvas {
        property real value
        onValueChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const r = Math.min(width, height) / 2 - 2
            ctx.lineWidth = 2.5
            ctx.strokeStyle = Theme.divider
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI)
            ctx.stroke()
            ctx.strokeStyle = Theme.accent
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * value)
            ctx.stroke()
        }
    }
}
