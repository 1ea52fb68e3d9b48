import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavune.Core

// Names a new playlist. Enter or "Создать" creates it with the text as
// typed; the controller refuses a blank name.
TavuneDialog {
    id: dialog

    objectName: "newMixDialog"
    title: qsTr("Новый плейлист")

    function create() {
        const name = field.text
        close()
        Controller.startCreateMix(name)
    }

    TextField {
        id: field
        objectName: "newMixName"
        Accessible.name: qsTr("Название плейлиста")
        Layout.preferredWidth: 360
        placeholderText: qsTr("Как назовём?")
        maximumLength: 80
        focus: true
        selectByMouse: true
        onAccepted: dialog.create()
    }

    buttons: [
        PillButton {
            objectName: "newMixCancel"
            kind: "text"
            text: qsTr("Отмена")
            onClicked: dialog.close()
        },
        PillButton {
            objectName: "newMixCreate"
            kind: "text"
            text: qsTr("Создать")
            onClicked: dialog.create()
        }
    ]

    onOpened: field.forceActiveFocus()
    onClosed: destroy()
}
