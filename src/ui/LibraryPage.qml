import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavune.Core

// A titled list of tracks with its buttons; titled "Поиск", also the
// search on outside platforms. The heading scrolls with the rows, while
// the rows stay virtualised: only those on screen exist.
ListView {
    id: page

    property string title
    property string subtitle
    // The mix shown, "" when the page shows no mix.
    property string mixId
    readonly property bool mixShown: mixId !== ""
    property real horizontalPadding: 32
    // Shown above the heading (the artist page's header).
    property Component intro: null

    // The header's height as last laid out, and where the view's top stood
    // then, from the header's top.
    property real headerShownHeight: 0
    property real topInHeader: 0

    // The rows are the view's anchor: a header that grows or shrinks (the
    // outside results arriving, the search block coming with a query) moves
    // its top, not the rows. While the person is looking at the header, the
    // view follows its top instead, so what they were reading stays put.
    function keepHeaderInPlace() {
        if (!headerItem)
            return
        const was = headerShownHeight
        headerShownHeight = headerItem.height
        if (topInHeader < was) {
            contentY = headerItem.y + topInHeader
            returnToBounds()
        }
    }

    objectName: "libraryPage"
    clip: true
    leftMargin: horizontalPadding
    rightMargin: horizontalPadding
    topMargin: 6
    bottomMargin: 32
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true
    ScrollBar.vertical: ScrollBar {}

    // The margins lie outside the content, so the view keeps the scroll
    // position it had beside the old ones: it goes back to the content's left.
    onLeftMarginChanged: contentX = -leftMargin
    onHeaderItemChanged: {
        headerShownHeight = headerItem ? headerItem.height : 0
        topInHeader = headerItem ? contentY - headerItem.y : 0
    }
    // A header changing its height moves the view first; the header's own
    // change comes after, and puts it back.
    onContentYChanged: {
        if (headerItem && headerItem.height === headerShownHeight)
            topInHeader = contentY - headerItem.y
    }

    header: ColumnLayout {
        width: page.width - page.leftMargin - page.rightMargin
        spacing: 0
        onHeightChanged: page.keepHeaderInPlace()

        Loader {
            Layout.fillWidth: true
            active: page.intro !== null
            sourceComponent: page.intro
        }
        SectionTitle {
            objectName: "sectionTitle"
            Layout.fillWidth: true
            title: page.title
            subtitle: page.subtitle
        }
        Flow {
            Layout.fillWidth: true
            Layout.bottomMargin: 18
            spacing: 10
            PillButton {
                objectName: "playAllButton"
                kind: "filled"
                symbol: "play"
                text: qsTr("Слушать")
                enabled: page.count > 0
                onClicked: Controller.startPlayFrom(page.model, 0)
            }
            PillButton {
                objectName: "uploadButton"
                kind: "outlined"
                symbol: "plus"
                text: qsTr("Добавить музыку")
                enabled: !Controller.busy
                onClicked: Controller.startUploadFiles()
            }
            PillButton {
                objectName: "newMixPageButton"
                visible: !page.mixShown
                kind: "text"
                text: qsTr("Новый плейлист")
                onClicked: Dialogs.newMixDialog(Overlay.overlay)
            }
        }

        // ---- Search on outside platforms
        ColumnLayout {
            objectName: "externalBlock"
            visible: page.title === qsTr("Поиск")
            Layout.fillWidth: true
            Layout.bottomMargin: 18
            spacing: 10
            PillButton {
                objectName: "externalSearchButton"
                kind: "outlined"
                symbol: "cloud"
                text: Controller.externalSearching ? qsTr("Ищем на площадках…") : qsTr("Искать на площадках")
                enabled: !Controller.externalSearching
                onClicked: Controller.startSearchExternal()
            }
            GreyLine {
                objectName: "externalDemoLine"
                visible: Controller.demo
                text: qsTr("Войди или зарегистрируйся в настройках, чтобы искать на площадках.")
            }
            ProgressBar {
                objectName: "externalProgress"
                visible: Controller.externalSearching
                Layout.fillWidth: true
                indeterminate: true
            }
            Repeater {
                model: Controller.externalNotes
                GreyLine {
                    required property string modelData
                    objectName: "externalNote"
                    text: modelData
                }
            }
            ExternalResults {
                visible: Controller.externalList.count > 0
                Layout.fillWidth: true
                Layout.topMargin: 6
            }
        }

        Item {
            objectName: "listHeader"
            visible: page.count > 0
            Layout.fillWidth: true
            Layout.preferredHeight: 34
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
                    text: qsTr("ТРЕК / ИСПОЛНИТЕЛЬ")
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
        Item { visible: page.count > 0; Layout.preferredHeight: 8 }
    }

    delegate: TrackRow {
        width: page.width - page.leftMargin - page.rightMargin
        list: page.model
        mixId: page.mixId
    }

    footer: Item {
        width: page.width - page.leftMargin - page.rightMargin
        height: page.count === 0 ? empty.implicitHeight : 0
        EmptyCard {
            id: empty
            objectName: "emptyCard"
            visible: page.count === 0
            width: parent.width
            symbol: "note"
            title: Controller.query !== "" ? qsTr("В библиотеке пока нет такого трека")
                                           : qsTr("Здесь будет твоя музыка")
            text: Controller.query !== "" ? qsTr("Добавь понравившийся трек из результатов выше.")
                                          : qsTr("Добавь треки, поставь лайк или скачай музыку для офлайна.")
        }
    }

    component GreyLine: Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: 13
        wrapMode: Text.Wrap
    }
}
