import QtQuick

// The accent edge round a control that has the keyboard focus, laid over
// it; `shown` says when (a control's visualFocus: given by Tab, not by a
// click).
Rectangle {
    property bool shown: false

    objectName: "focusRing"

    anchors.fill: parent
    color: "transparent"
    border.color: Theme.focusRing
    border.width: Theme.focusRingWidth
    visible: shown
}
