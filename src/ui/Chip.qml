import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A choice or action chip of the sound sheet; `selected` fills it with
// the accent's tint.
AbstractButton {
    id: chip

    property bool selected: false

    implicitHeight: 34
    implicitWidth: label.implicitWidth + 28
    focusPolicy: Qt.TabFocus
    hoverEnabled: true

    background: Rectangle {
        radius: 10
        color: chip.selected ? Theme.highlight : chip.hovered ? Theme.hover : "transparent"
        border.width: 1
        border.color: chip.selected ? Theme.accent : "#2A2A33"
    }
    FocusRing {
        radius: 10
        shown: chip.visualFocus
    }

    contentItem: Text {
        id: label
        textFormat: Text.PlainText
        text: chip.text
        color: chip.selected ? Theme.accent : Theme.textOnSurface
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.weight: chip.selected ? Font.Bold : Font.Medium
    }
}
