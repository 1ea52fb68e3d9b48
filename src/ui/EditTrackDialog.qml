import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavune.Core

// The tags of one track. "Сохранить" sends the four trimmed values and
// stays open while the title or the artist is blank.
TavuneDialog {
    id: dialog

    // The list the track was shown in, and the track's fields at opening.
    property var list: null
    property string trackId
    property string trackTitle
    property string trackArtist
    property string trackAlbum
    property string trackGenre

    objectName: "editTrackDialog"
    title: qsTr("Информация о треке")

    function save() {
        const values = {
            title: titleField.text.trim(),
            artist: artistField.text.trim(),
            album: albumField.text.trim(),
            genre: genreField.text.trim()
        }
        if (values.title === "" || values.artist === "")
            return
        close()
        Controller.startEditTrack(list, trackId, values)
    }

    ColumnLayout {
        Layout.preferredWidth: 420
        spacing: 10
        TagField {
            id: titleField
            fieldName: "editTitle"
            label: qsTr("Название")
            text: dialog.trackTitle
        }
        TagField {
            id: artistField
            fieldName: "editArtist"
            label: qsTr("Исполнитель")
            text: dialog.trackArtist
        }
        TagField {
            id: albumField
            fieldName: "editAlbum"
            label: qsTr("Альбом")
            text: dialog.trackAlbum
        }
        TagField {
            id: genreField
            fieldName: "editGenre"
            label: qsTr("Жанр")
            text: dialog.trackGenre
            maximumLength: 200
        }
    }

    buttons: [
        PillButton {
            objectName: "editCancel"
            kind: "text"
            text: qsTr("Отмена")
            onClicked: dialog.close()
        },
        PillButton {
            objectName: "editSave"
            kind: "text"
            text: qsTr("Сохранить")
            onClicked: dialog.save()
        }
    ]

    // The fields' editing state goes a little after the dialog has faded out.
    onOpened: titleField.input.forceActiveFocus()
    onClosed: releaseTimer.start()
    Timer {
        id: releaseTimer
        interval: 250
        onTriggered: dialog.destroy()
    }

    // A label over its field; no character counter.
    component TagField: ColumnLayout {
        property string label
        property alias text: input.text
        property alias maximumLength: input.maximumLength
        property alias fieldName: input.objectName
        property alias input: input
        Layout.fillWidth: true
        spacing: 2
        Text {
            textFormat: Text.PlainText
            text: parent.label
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: Font.Bold
        }
        TextField {
            id: input
            Layout.fillWidth: true
            Accessible.name: parent.label
            maximumLength: 600
            selectByMouse: true
        }
    }
}
