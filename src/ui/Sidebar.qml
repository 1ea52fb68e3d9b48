import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavune.Core

// The navigation column: logo, sections, the mixes, the promise card, the
// settings entry and the version. It keeps no state: the shell gives it the
// section to highlight and hears which entry was chosen.
Rectangle {
    id: sidebar

    // The shell's section; the entry that opens it is highlighted.
    property int selected: Section.Home
    signal navigate(int section)
    signal openMix(string mixId)

    color: Theme.sidebar

    component Entry: NavItem {
        width: parent ? parent.width : 0
        current: section === sidebar.selected
        onClicked: sidebar.navigate(section)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 20
        anchors.bottomMargin: 16
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 6
            Layout.bottomMargin: 18
            spacing: 10
            Rectangle {
                implicitWidth: 30
                implicitHeight: 30
                radius: 9
                color: Theme.accent
                Icon {
                    anchors.centerIn: parent
                    symbol: "soundWave"
                    size: 19
                    color: Theme.textOnPrimary
                }
            }
            Text {
                Layout.fillWidth: true
                text: "tavune"
                color: Theme.textOnSurface
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: 800
                font.letterSpacing: -0.4
            }
            Text {
                text: "  /"
                color: Theme.accent
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: 800
            }
        }

        // The fixed entries scroll with the mixes as the list's header; only
        // the mixes on screen are made, however many there are.
        ListView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            spacing: 3
            model: Controller.mixList
            // Only when there is something to scroll: an idle bar still takes
            // the presses along the right edge, the "+" of the mixes included.
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
                visible: scroller.contentHeight > scroller.height
            }

            header: Column {
                width: scroller.width
                spacing: 3
                bottomPadding: 3

                Entry { section: Section.Home; label: qsTr("Для тебя"); symbol: "sparkles" }
                Entry { section: Section.Library; label: qsTr("Моя музыка"); symbol: "library" }
                Entry { section: Section.Favourites; label: qsTr("Избранное"); symbol: "heartOutline" }
                Entry { section: Section.Downloads; label: qsTr("Скачанное"); symbol: "offline" }
                Item {
                    width: parent.width
                    height: 13
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 12
                        width: parent.width - 24
                        height: 1
                        color: Theme.divider
                    }
                }
                Entry { section: Section.Statistics; label: qsTr("Статистика"); symbol: "barChart" }
                Entry { section: Section.Games; label: qsTr("Музыкальные игры"); symbol: "gamepad" }
                Item { width: parent.width; height: 14 }

                RowLayout {
                    width: parent.width
                    spacing: 4
                    Text {
                        Layout.fillWidth: true
                        Layout.leftMargin: 12
                        text: qsTr("ТВОИ ПЛЕЙЛИСТЫ")
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        font.weight: 700
                        font.letterSpacing: 1.2
                        elide: Text.ElideRight
                    }
                    IconButton {
                        objectName: "newMixButton"
                        implicitWidth: 32
                        implicitHeight: 32
                        symbol: "plus"
                        symbolSize: 19
                        symbolColor: Theme.navIcon
                        tip: qsTr("Создать плейлист")
                        onClicked: Dialogs.newMixDialog(Overlay.overlay)
                    }
                }
            }

            delegate: AbstractButton {
                id: mixEntry
                required property string mixId
                required property string name
                objectName: "mixEntry"
                width: scroller.width
                implicitHeight: 38
                leftPadding: 12
                rightPadding: 12
                focusPolicy: Qt.TabFocus
                Accessible.name: name
                background: Rectangle {
                    radius: 12
                    color: mixEntry.hovered ? Theme.hover : "transparent"
                }
                FocusRing {
                    radius: 12
                    shown: mixEntry.visualFocus
                }
                contentItem: RowLayout {
                    spacing: 12
                    Icon { symbol: "queue"; size: 19; color: Theme.navIcon }
                    Text {
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: mixEntry.name
                        color: Theme.navLabel
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.weight: 500
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                onClicked: sidebar.openMix(mixId)
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 12
            Layout.bottomMargin: 10
            implicitHeight: card.implicitHeight + 20
            radius: 14
            color: Theme.surface
            ColumnLayout {
                id: card
                anchors.fill: parent
                anchors.margins: 10
                spacing: 5
                RowLayout {
                    spacing: 7
                    Icon {
                        Layout.alignment: Qt.AlignTop
                        symbol: "infinity"
                        size: 18
                        color: Theme.accent
                    }
                    Text {
                        Layout.fillWidth: true
                        text: qsTr("Твой звук. Твои правила.")
                        color: Theme.textOnSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.weight: 700
                        font.letterSpacing: -0.2
                        wrapMode: Text.Wrap
                    }
                }
                Text {
                    Layout.fillWidth: true
                    text: qsTr("Без подписки на плеер.")
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }
            }
        }

        Entry {
            Layout.fillWidth: true
            section: Section.Settings
            label: qsTr("Настройки")
            symbol: "tune"
        }

        Text {
            objectName: "versionLabel"
            Layout.leftMargin: 12
            Layout.topMargin: 10
            text: "TAVUИE  /  " + Controller.version
            color: "#5E5E6A"
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: 700
            font.letterSpacing: 1.4
        }
    }
}
