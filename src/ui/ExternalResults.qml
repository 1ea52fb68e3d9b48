import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavune.Core
import Tavune.Ui

// What the outside platforms found: one card per hit with listening,
// adding to the server and the original page.
ColumnLayout {
    id: results

    objectName: "externalResults"
    spacing: 10

    Text {
        text: qsTr("НА ПЛОЩАДКАХ")
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: 11
        font.weight: 700
        font.letterSpacing: 1.2
    }

    Repeater {
        model: Controller.externalList
        delegate: Rectangle {
            id: card
            required property string title
            required property string artist
            required property string source
            required property string url
            required property string durationText

            readonly property bool resolving: Controller.resolvingUrl === url
            readonly property bool imported: Controller.importedUrlList.indexOf(url) >= 0

            objectName: "externalCard"
            Layout.fillWidth: true
            implicitHeight: cardRow.implicitHeight + 28
            radius: 16
            color: Theme.surface

            RowLayout {
                id: cardRow
                anchors.fill: parent
                anchors.margins: 14
                spacing: 14

                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 42
                    implicitHeight: 42
                    radius: 12
                    color: Theme.highlight
                    Icon {
                        anchors.centerIn: parent
                        symbol: "cloud"
                        size: 22
                        color: Theme.accent
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: card.title
                        color: Theme.textOnSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.weight: Font.Bold
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    Text {
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: card.artist + " • " + card.source + " • " + card.durationText
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 8
                        PillButton {
                            objectName: "playOnlineButton"
                            kind: "tonal"
                            symbol: "play"
                            text: card.resolving ? qsTr("Подключаем…") : qsTr("Слушать онлайн")
                            enabled: !card.resolving
                            onClicked: Controller.startPlayExternal(card.url)
                        }
                        PillButton {
                            objectName: "importButton"
                            kind: "outlined"
                            symbol: card.imported ? "check" : Controller.busy ? "" : "download"
                            text: card.imported ? qsTr("В библиотеке")
                                : Controller.busy ? qsTr("Добавление…") : qsTr("На сервер")
                            enabled: !card.imported && !Controller.busy
                            onClicked: Controller.startImportExternal(card.url)
                        }
                        IconButton {
                            objectName: "openOriginalButton"
                            symbol: "openInNew"
                            symbolColor: Theme.textMuted
                            symbolSize: 20
                            tip: qsTr("Открыть оригинал")
                            focusPolicy: Qt.TabFocus
                            onClicked: UrlOpener.open(card.url)
                        }
                    }
                }
            }
        }
    }
}
