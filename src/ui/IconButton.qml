import QtQuick
import QtQuick.Controls.Material

// A round symbol button with its tooltip, shown after the theme's delay;
// the tooltip is also its name for a screen reader.
ToolButton {
    id: button

    property string symbol
    property string tip
    property color symbolColor: Theme.textOnSurface
    property real symbolSize: 22

    implicitWidth: 40
    implicitHeight: 40
    padding: 0
    contentItem: Icon {
        symbol: button.symbol
        size: button.symbolSize
        color: button.enabled ? button.symbolColor : Qt.rgba(1, 1, 1, 0.3)
    }
    // A button the keyboard reached says what it does, as the pointer's does.
    ToolTip.visible: (hovered || visualFocus) && tip !== ""
    ToolTip.text: tip
    ToolTip.delay: Theme.tooltipDelay
    Accessible.name: tip

    FocusRing {
        radius: width / 2
        shown: button.visualFocus
    }
}
