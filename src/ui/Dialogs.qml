pragma Singleton
import QtQuick
import Tavune.Core

// The window's dialogs and sheets, opened over the overlay they are given
// (Overlay.overlay of the caller). Each goes away by itself when closed.
QtObject {
    // Made on first use: the rows of the queue sheet open dialogs themselves.
    property var components: ({})

    function show(file, overlay, properties) {
        let component = components[file]
        if (!component) {
            component = Qt.createComponent(file)
            if (component.status !== Component.Ready) {
                console.warn(component.errorString())
                return null
            }
            components[file] = component
        }
        const popup = component.createObject(overlay, properties || {})
        popup.open()
        return popup
    }

    function newMixDialog(overlay) {
        return show("NewMixDialog.qml", overlay)
    }

    // `track` holds the row's trackId, title, artist, album and genre.
    function editTrackDialog(overlay, list, track) {
        return show("EditTrackDialog.qml", overlay, {
            list: list,
            trackId: track.trackId,
            trackTitle: track.title,
            trackArtist: track.artist,
            trackAlbum: track.album,
            trackGenre: track.genre
        })
    }

    function informationDialog(overlay, list, trackId, title) {
        return show("InformationDialog.qml", overlay, {
            title: title,
            text: Controller.informationText(list, trackId)
        })
    }

    // The queue is not shown during the game: it would give the answer away.
    function showQueue(overlay) {
        if (Controller.gameActive) {
            Controller.notice(qsTr("Очередь скрыта во время игры."))
            return null
        }
        return show("QueueSheet.qml", overlay, {})
    }

    function showAudioSettings(overlay) {
        return show("SoundSheet.qml", overlay)
    }
}
