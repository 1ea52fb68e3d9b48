import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A modal dialog in the window's look, centred over the window, with a
// row of text buttons at the bottom right (`buttons`).
Dialog {
    id: dialog

    default property alias body: bodyColumn.data
    property alias buttons: buttonRow.data

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 24
    topPadding: 8
    Material.background: "#17171C"
    // Drawn by us: the style's elevated background needs a layer effect that
    // not every renderer draws.
    background: Rectangle {
        color: "#17171C"
        radius: 20
        border.color: "#26262E"
    }
    Overlay.modal: Rectangle { color: "#99000000" }
    // Tests and tools find a popup by the name of what it shows.
    Component.onCompleted: if (contentItem) contentItem.objectName = objectName

    // The title takes the width the body gives the dialog and wraps in it;
    // it never widens the dialog (a wrapping text's width would feed back
    // into its own).
    header: Item {
        visible: dialog.title !== ""
        implicitHeight: titleText.implicitHeight
        Text {
            id: titleText
            objectName: "dialogTitle"
            width: parent.width
            textFormat: Text.PlainText
            text: dialog.title
            leftPadding: 24
            rightPadding: 24
            topPadding: 22
            bottomPadding: 10
            color: Theme.textOnSurface
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.weight: 800
            wrapMode: Text.Wrap
        }
    }

    contentItem: ColumnLayout {
        id: bodyColumn
        spacing: 12
    }

    footer: Item {
        implicitHeight: buttonRow.implicitHeight + 28
        RowLayout {
            id: buttonRow
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.top: parent.top
            spacing: 4
        }
    }
}
