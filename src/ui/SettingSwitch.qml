import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// An on/off setting with its label. Drawn by us: the style's handle is
// drawn with a layer effect that not every renderer draws, which left the
// track without its knob.
Switch {
    id: control

    Layout.fillWidth: true
    spacing: 12
    font.family: Theme.fontFamily
    font.pixelSize: 14

    indicator: Rectangle {
        objectName: "switchTrack"
        implicitWidth: 40
        implicitHeight: 22
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? Theme.accent : "#24242C"
        border.width: 1
        border.color: control.checked ? Theme.accent : "#3A3347"
        opacity: control.enabled ? 1 : 0.4

        Rectangle {
            objectName: "switchKnob"
            width: 16
            height: 16
            radius: 8
            y: (parent.height - height) / 2
            x: control.checked ? parent.width - width - 3 : 3
            color: control.checked ? Theme.textOnPrimary : Theme.textMuted
            Behavior on x {
                NumberAnimation { duration: 120; easing.type: Easing.OutCubic }
            }
        }
    }

    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        text: control.text
        font: control.font
        color: Theme.textOnSurface
        wrapMode: Text.Wrap
    }

    FocusRing {
        anchors.fill: parent
        radius: 8
        shown: control.visualFocus
    }
}
