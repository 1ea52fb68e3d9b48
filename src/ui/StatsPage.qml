import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavune.Core
import Tavune.Ui

// "Музыка в цифрах": four figures, the last seven UTC days as bars and the
// listener's artists. It shows whatever statistics the controller holds;
// nothing on it reacts to clicks.
ScrollPage {
    id: page

    readonly property var figures: Controller.statistics

    objectName: "statsPage"

    component Stat: Rectangle {
        id: stat
        property string value
        property string caption
        property string symbol

        objectName: "statTile"
        width: 175
        implicitHeight: 132
        color: Theme.surface
        radius: 16
        ColumnLayout {
            x: 18
            y: 18
            width: parent.width - 36
            spacing: 0
            Icon {
                symbol: stat.symbol
                size: 24
                color: Theme.accent
            }
            Text {
                objectName: "statValue"
                Layout.fillWidth: true
                Layout.topMargin: 12
                textFormat: Text.PlainText
                text: stat.value
                color: Theme.textOnSurface
                font.family: Theme.fontFamily
                font.pixelSize: 30
                font.weight: 800
                font.letterSpacing: -0.8
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                Layout.topMargin: 2
                textFormat: Text.PlainText
                text: stat.caption
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 13
                elide: Text.ElideRight
            }
        }
    }

    SectionTitle {
        Layout.fillWidth: true
        title: qsTr("Музыка в цифрах")
        subtitle: qsTr("Твоя история прослушивания. Без выдуманных достижений.")
    }

    Flow {
        objectName: "statTiles"
        Layout.fillWidth: true
        spacing: 14
        Stat { value: page.figures.hours; caption: qsTr("часов музыки"); symbol: "headphones" }
        Stat { value: page.figures.plays; caption: qsTr("прослушиваний"); symbol: "playCircle" }
        Stat { value: page.figures.uniqueTracks; caption: qsTr("разных треков"); symbol: "album" }
        Stat { value: page.figures.liked; caption: qsTr("в избранном"); symbol: "heartOutline" }
    }

    SectionTitle {
        Layout.fillWidth: true
        Layout.topMargin: 30
        title: qsTr("Последние 7 дней")
        subtitle: qsTr("Время прослушивания • дни по UTC")
    }

    Rectangle {
        objectName: "weekChart"
        Layout.fillWidth: true
        Layout.preferredHeight: 210
        color: Theme.surface
        radius: 16

        RowLayout {
            anchors.fill: parent
            anchors.margins: 16
            spacing: 0
            Repeater {
                model: page.figures.days
                ColumnLayout {
                    required property var modelData
                    objectName: "dayColumn"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignBottom
                    spacing: 8
                    Text {
                        objectName: "dayMinutes"
                        Layout.alignment: Qt.AlignHCenter
                        textFormat: Text.PlainText
                        text: modelData.minutes
                        color: modelData.today ? Theme.textOnSurface : Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.weight: 600
                    }
                    Rectangle {
                        objectName: "dayBar"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: 30
                        Layout.preferredHeight: modelData.height
                        radius: 8
                        color: modelData.today ? Theme.accent : "#494057"
                    }
                    Text {
                        objectName: "dayLabel"
                        Layout.alignment: Qt.AlignHCenter
                        textFormat: Text.PlainText
                        text: modelData.label
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                    }
                }
            }
        }
    }

    SectionTitle {
        Layout.fillWidth: true
        Layout.topMargin: 30
        title: qsTr("Твои исполнители")
    }

    EmptyCard {
        objectName: "artistsEmpty"
        visible: page.figures.artists.length === 0
        Layout.fillWidth: true
        symbol: "barChart"
        title: qsTr("История начинается с play")
        text: qsTr("Послушай музыку, и здесь появятся любимые исполнители.")
    }
    Repeater {
        model: page.figures.artists
        Rectangle {
            required property int index
            required property var modelData
            objectName: "artistRow"
            Layout.fillWidth: true
            implicitHeight: 60
            color: "transparent"
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 12
                spacing: 14
                Rectangle {
                    implicitWidth: 38
                    implicitHeight: 38
                    radius: 19
                    color: Theme.background
                    border.color: Theme.divider
                    Text {
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: index + 1
                        color: Theme.accent
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.weight: 800
                    }
                }
                Text {
                    objectName: "artistName"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: modelData.artist
                    color: Theme.textOnSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    font.weight: 700
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "artistMinutes"
                    textFormat: Text.PlainText
                    text: modelData.minutes
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
            }
        }
    }
}
