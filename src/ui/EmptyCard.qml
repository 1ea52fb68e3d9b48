import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

// The empty state of a page: a card as wide as the content with a centred
// symbol, title, text and, when given, one filled button.
Rectangle {
    id: card

    property string symbol
    property string title
    property string text
    property string actionLabel
    signal action

    color: Theme.surface
    radius: 16
    implicitHeight: column.implicitHeight + 64

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        spacing: 10

        Icon {
            Layout.alignment: Qt.AlignHCenter
            symbol: card.symbol
            size: 40
            color: Theme.accent
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: card.title
            color: Theme.textOnSurface
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.weight: Font.Bold
            wrapMode: Text.Wrap
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: card.text
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: 14
            lineHeight: 1.7
            wrapMode: Text.Wrap
        }
        Button {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 6
            visible: card.actionLabel !== ""
            text: card.actionLabel
            highlighted: true
            onClicked: card.action()
            FocusRing {
                anchors.fill: parent.background
                radius: 4
                shown: parent.visualFocus
            }
        }
    }
}
