import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

// One navigation entry of the sidebar: symbol, a gap of 12 and the label
// on a rounded ground; the highlighted entry is lilac on a dark lilac ground.
AbstractButton {
    id: item

    // The Section this entry opens.
    property int section
    property string label
    property string symbol
    property bool current

    objectName: "navItem"
    implicitHeight: 40
    leftPadding: 12
    rightPadding: 12
    focusPolicy: Qt.TabFocus
    Accessible.name: label

    FocusRing {
        radius: 12
        shown: item.visualFocus
    }

    background: Rectangle {
        radius: 12
        color: item.current ? Theme.highlight : (item.hovered ? Theme.hover : "transparent")
    }
    contentItem: RowLayout {
        spacing: 12
        Icon {
            symbol: item.symbol
            size: 21
            color: item.current ? Theme.accent : Theme.navIcon
        }
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: item.label
            color: item.current ? Theme.accent : Theme.navLabel
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: item.current ? 700 : 500
            elide: Text.ElideRight
        }
    }
}
