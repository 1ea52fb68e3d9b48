import QtQuick
import QtQuick.Layouts

// A page heading: the title with its subtitle under it at the left, an
// optional action at the right, and 18 below the whole row.
Item {
    id: root

    property string title
    property string subtitle
    property Item action: null

    implicitHeight: row.implicitHeight + 18
    implicitWidth: row.implicitWidth

    onActionChanged: if (action) action.parent = actionSlot

    RowLayout {
        id: row
        width: parent.width
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 7

            Text {
                objectName: "sectionTitleText"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: root.title
                color: Theme.textOnSurface
                font.family: Theme.fontFamily
                font.pixelSize: 23
                font.weight: 800
                font.letterSpacing: -0.6
                elide: Text.ElideRight
            }
            Text {
                objectName: "sectionSubtitleText"
                Layout.fillWidth: true
                visible: root.subtitle !== ""
                textFormat: Text.PlainText
                text: root.subtitle
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 14
                elide: Text.ElideRight
            }
        }
        Item {
            id: actionSlot
            visible: root.action !== null
            implicitWidth: root.action ? root.action.implicitWidth : 0
            implicitHeight: root.action ? root.action.implicitHeight : 0
        }
    }
}
