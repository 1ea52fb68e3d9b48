import QtQuick
import QtQuick.Controls.Material

// A filled button in the accent colour, with an optional symbol before its text.
Button {
    id: filled

    property string symbol

    implicitHeight: 44
    leftPadding: symbol !== "" ? 16 : 20
    rightPadding: 20
    topPadding: 0
    bottomPadding: 0
    font.family: Theme.fontFamily
    font.pixelSize: 14
    font.weight: 700
    font.capitalization: Font.MixedCase

    background: Rectangle {
        implicitHeight: 44
        radius: height / 2
        color: !filled.enabled ? "#2A2733"
             : filled.down ? Qt.darker(Theme.accent, 1.15)
             : filled.hovered ? Qt.lighter(Theme.accent, 1.06) : Theme.accent
    }
    // Outside the button, with a gap: on the accent ground an edge of the
    // same colour would not show.
    FocusRing {
        anchors.margins: -4
        radius: height / 2
        shown: filled.visualFocus
    }

    contentItem: Row {
        spacing: 8
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: filled.symbol !== ""
            symbol: filled.symbol
            size: 18
            color: filled.enabled ? Theme.textOnPrimary : Qt.rgba(1, 1, 1, 0.4)
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: filled.text
            font: filled.font
            color: filled.enabled ? Theme.textOnPrimary : Qt.rgba(1, 1, 1, 0.4)
        }
    }
}
