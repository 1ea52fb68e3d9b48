import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Quality and source of one track.
TavuneDialog {
    id: dialog

    property string text

    objectName: "informationDialog"

    Text {
        objectName: "informationText"
        Layout.preferredWidth: 400
        text: dialog.text
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: 14
        lineHeight: 1.3
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    buttons: PillButton {
        objectName: "informationClose"
        kind: "text"
        text: qsTr("Понятно")
        onClicked: dialog.close()
    }

    onClosed: destroy()
}
