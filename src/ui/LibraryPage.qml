import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavune.Core

// A titled list of tracks. The heading scrolls with the rows, while the
// rows stay virtualised: only those on screen exist.
// (The page's buttons and the search on outside platforms come with the
// library pages.)
ListView {
    id: page

    property string title
    property string subtitle
    // A mix is shown: the rows are that mix's tracks.
    property bool mixShown: false
    property real horizontalPadding: 32

    objectName: "libraryPage"
    clip: true
    leftMargin: horizontalPadding
    rightMargin: horizontalPadding
    topMargin: 6
    bottomMargin: 32
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true
    ScrollBar.vertical: ScrollBar {}

    header: Column {
        width: page.width - page.leftMargin - page.rightMargin
        SectionTitle {
            objectName: "sectionTitle"
            width: parent.width
            title: page.title
            subtitle: page.subtitle
        }
        Item {
            visible: page.count > 0
            width: parent.width
            height: 34
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 12
                spacing: 12
                Text {
                    visible: Window.width >= 600
                    Layout.preferredWidth: 27
                    horizontalAlignment: Text.AlignHCenter
                    text: "#"
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: 700
                }
                Text {
                    Layout.fillWidth: true
                    text: "ТРЕК / ИСПОЛНИТЕЛЬ"
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                    font.weight: 700
                    font.letterSpacing: 1.2
                }
                Icon {
                    symbol: "clock"
                    size: 16
                    color: Theme.textMuted
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.divider
            }
        }
        Item { visible: page.count > 0; width: 1; height: 8 }
    }

    delegate: TrackRow {
        width: page.width - page.leftMargin - page.rightMargin
        list: page.model
    }

    footer: Item {
        width: page.width - page.leftMargin - page.rightMargin
        height: page.count === 0 ? empty.implicitHeight : 0
        EmptyCard {
            id: empty
            visible: page.count === 0
            width: parent.width
            symbol: "note"
            title: Controller.query !== "" ? "В библиотеке пока нет такого трека"
                                           : "Здесь будет твоя музыка"
            text: Controller.query !== "" ? "Добавь понравившийся трек из результатов выше."
                                          : "Добавь треки, поставь лайк или скачай музыку для офлайна."
        }
    }
}
