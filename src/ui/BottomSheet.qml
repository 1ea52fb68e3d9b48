import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A modal sheet along the bottom of the window; a tap outside or Escape
// closes it, and it goes away once closed.
Popup {
    id: sheet

    // Fraction of the window's height, or 0 to follow the content.
    property real heightFraction: 0

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width : 0, 720)
    x: parent ? (parent.width - width) / 2 : 0
    height: heightFraction > 0 ? (parent ? parent.height * heightFraction : 0)
                               : Math.min(implicitHeight, parent ? parent.height * 0.9 : 0)
    y: parent ? parent.height - height : 0
    padding: 24
    topPadding: 30
    Overlay.modal: Rectangle { color: "#99000000" }
    // Tests and tools find a popup by the name of what it shows.
    Component.onCompleted: if (contentItem) contentItem.objectName = objectName

    background: Rectangle {
        color: "#141419"
        radius: 22
        // Square bottom corners: the sheet stands on the window's edge.
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.radius
            color: parent.color
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            width: 36
            height: 4
            radius: 2
            color: "#3A3A44"
        }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120 }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 }
    }
    onClosed: destroy()
}
