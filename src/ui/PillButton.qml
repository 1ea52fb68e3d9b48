import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A labelled button in one of the looks the pages use: "filled" (accent),
// "tonal" (a tint of the accent), "outlined" or "text"; an optional symbol
// in front of the label.
AbstractButton {
    id: button

    property string kind: "filled"
    property string symbol

    readonly property color ink: !enabled ? Qt.rgba(1, 1, 1, 0.35)
                               : kind === "filled" ? Theme.textOnPrimary
                               : kind === "tonal" ? Theme.textOnSurface
                               : Theme.accent

    implicitHeight: 40
    implicitWidth: row.implicitWidth + (kind === "text" ? 20 : 34)
    focusPolicy: Qt.TabFocus
    hoverEnabled: true

    background: Rectangle {
        radius: height / 2
        color: button.kind === "filled" ? (button.enabled ? Theme.accent : Qt.rgba(1, 1, 1, 0.12))
             : button.kind === "tonal" ? Theme.highlight
             : button.hovered ? Theme.hover : "transparent"
        border.width: button.kind === "outlined" ? 1 : 0
        border.color: button.enabled ? "#3A3347" : Qt.rgba(1, 1, 1, 0.12)
        opacity: button.down ? 0.85 : 1
    }

    // Outside the button, with a gap: on the accent ground an edge of the
    // same colour would not show.
    FocusRing {
        anchors.margins: -4
        radius: height / 2
        shown: button.visualFocus
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: 8
            Icon {
                visible: button.symbol !== ""
                symbol: button.symbol
                size: 18
                color: button.ink
            }
            Text {
                textFormat: Text.PlainText
                text: button.text
                color: button.ink
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Bold
            }
        }
    }
}
