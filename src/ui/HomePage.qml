import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavune.Core
import Tavune.Ui

// "Для тебя": the greeting, the hero card, what the player offers, the first
// row of suggestions, the way to outside search and the discovery balance.
// Everything comes from the controller; the widths decide the layout.
ScrollPage {
    id: page

    signal openLibrary
    signal openSettings

    // Example artists of the outside-search card.
    readonly property var artistChips: ["Burial", "Four Tet", "Bonobo", "Jamie xx", "Floating Points"]
    readonly property bool wideWindow: Window.width >= 900
    readonly property int columns: innerWidth < 520 ? 2 : innerWidth < 850 ? 3 : 4
    readonly property real cardWidth: (innerWidth - (columns - 1) * 16) / columns
    readonly property real featureWidth: innerWidth >= 520 ? (innerWidth - 20) / 3 : innerWidth
    readonly property real featureHeight: Math.max(88, quality.naturalHeight,
                                                   offline.naturalHeight, devices.naturalHeight)
    readonly property string discoveryText:
        qsTr("%1% нового").arg(Math.round(Controller.discovery * 100))

    objectName: "homePage"

    component Feature: Rectangle {
        id: feature
        property string symbol
        property string title
        property string text

        // Its own height at its width; the row takes the tallest of three.
        readonly property real naturalHeight: featureRow.implicitHeight + 36

        objectName: "featureTile"
        color: Theme.surface
        radius: 16
        height: page.featureHeight
        // Narrow tiles put the icon above the words, so a long word such
        // as "Оригинальное" keeps the whole width instead of being cut.
        GridLayout {
            id: featureRow
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.margins: 18
            columns: feature.width < 220 ? 1 : 2
            columnSpacing: 14
            rowSpacing: 10
            Icon {
                symbol: feature.symbol
                size: 26
                color: Theme.accent
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    id: titleText
                    // Whether each word of the title fits on a line of its own.
                    readonly property bool wordsFit: feature.title.split(" ").every(
                        word => titleMetrics.advanceWidth(word) <= width)
                    objectName: "featureTitle"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: feature.title
                    color: Theme.textOnSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    font.weight: 700
                    // Lines break between words only; a word wider than the
                    // tile keeps the title on one line, cut with an ellipsis.
                    wrapMode: wordsFit ? Text.WordWrap : Text.NoWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    FontMetrics {
                        id: titleMetrics
                        font: titleText.font
                    }
                }
                Text {
                    objectName: "featureText"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: feature.text
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    Text {
        Layout.fillWidth: true
        text: qsTr("ТВОЁ ПРОСТРАНСТВО ДЛЯ МУЗЫКИ")
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: 11
        font.weight: 800
        font.letterSpacing: 1.8
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 6
        Layout.bottomMargin: 20
        spacing: 12
        Text {
            objectName: "greeting"
            Layout.fillWidth: true
            text: qsTr("Хорошо, что ты здесь.")
            color: Theme.textOnSurface
            font.family: Theme.fontFamily
            font.pixelSize: Window.width >= 600 ? 31 : 25
            font.weight: 800
            font.letterSpacing: -0.8
            elide: Text.ElideRight
        }
        // In the narrow layout the top bar has no pill; the page carries it.
        StatusPill {
            objectName: "homeStatusPill"
            visible: !page.wideWindow
        }
    }

    HeroCard {
        Layout.fillWidth: true
        Layout.preferredHeight: 252
        onOpenSettings: page.openSettings()
    }

    Flow {
        objectName: "features"
        Layout.fillWidth: true
        Layout.topMargin: 14
        Layout.bottomMargin: 34
        spacing: 10
        Feature {
            id: quality
            width: page.featureWidth
            symbol: "highQuality"
            title: qsTr("Оригинальное качество")
            text: "FLAC · WAV · MP3"
        }
        Feature {
            id: offline
            width: page.featureWidth
            symbol: "offline"
            title: qsTr("Без интернета")
            text: qsTr("%n треков с тобой", "", Controller.downloadedCount)
        }
        Feature {
            id: devices
            width: page.featureWidth
            symbol: "devices"
            title: qsTr("На твоих устройствах")
            text: "Windows + Android"
        }
    }

    SectionTitle {
        Layout.fillWidth: true
        title: qsTr("На твоей волне")
        subtitle: Controller.demo ? qsTr("Собственные демо-треки Tavune · попробуй плеер")
                                  : qsTr("Персональная подборка из твоего каталога")
        action: Button {
            objectName: "allMusicButton"
            text: qsTr("Вся музыка →")
            flat: true
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: 700
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.accent
            onClicked: page.openLibrary()
            FocusRing {
                anchors.fill: parent.background
                radius: height / 2
                shown: parent.visualFocus
            }
        }
    }

    // The tiles always fit one line: n of them with their gaps fill the width.
    Row {
        objectName: "suggestions"
        visible: Controller.suggestionList.count > 0
        Layout.fillWidth: true
        spacing: 16
        Repeater {
            model: FirstRows {
                source: Controller.suggestionList
                limit: page.columns
            }
            TrackCard {
                width: page.cardWidth
            }
        }
    }
    EmptyCard {
        objectName: "suggestionsEmpty"
        visible: Controller.suggestionList.count === 0
        Layout.fillWidth: true
        symbol: "note"
        title: qsTr("Начни с первого трека")
        text: qsTr("Добавь музыку на сервер, чтобы появилась твоя библиотека и подборки.")
        actionLabel: qsTr("Добавить музыку")
        onAction: Controller.startUploadFiles()
    }

    SectionTitle {
        Layout.fillWidth: true
        Layout.topMargin: 36
        title: qsTr("Открывай свой андеграунд")
        subtitle: qsTr("Твои исполнители и ремиксы на SoundCloud")
    }

    Rectangle {
        objectName: "externalCard"
        Layout.fillWidth: true
        implicitHeight: externalColumn.implicitHeight + 40
        color: Theme.surface
        radius: 16
        ColumnLayout {
            id: externalColumn
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 14
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Icon {
                    symbol: "cloud"
                    size: 22
                    color: "#FF8A4C"
                }
                Text {
                    Layout.fillWidth: true
                    text: "SoundCloud"
                    color: Theme.textOnSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                    font.weight: 700
                }
                Text {
                    text: qsTr("ВНЕШНИЙ ИСТОЧНИК")
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 10
                    font.weight: 800
                    font.letterSpacing: 1.4
                }
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: page.artistChips
                    ItemDelegate {
                        required property string modelData
                        objectName: "artistChip"
                        text: modelData
                        focusPolicy: Qt.TabFocus
                        implicitHeight: 34
                        leftPadding: 14
                        rightPadding: 14
                        topPadding: 0
                        bottomPadding: 0
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: 600
                        background: Rectangle {
                            radius: 17
                            color: parent.hovered ? Theme.highlight : "#18181E"
                            border.color: "#2A2A33"
                            border.width: 1
                        }
                        onClicked: {
                            Controller.runSearch(modelData)
                            page.openLibrary()
                        }
                        FocusRing {
                            radius: 17
                            shown: parent.visualFocus
                        }
                    }
                }
            }
            Text {
                Layout.fillWidth: true
                text: qsTr("Поиск на SoundCloud и YouTube, онлайн-плеер и добавление треков на сервер. Без подписки.")
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 13
                lineHeight: 1.4
                wrapMode: Text.Wrap
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 30
        spacing: 10
        Icon {
            symbol: "sparkles"
            size: 22
            color: Theme.accent
        }
        Text {
            Layout.fillWidth: true
            text: qsTr("Больше знакомого или новых открытий?")
            color: Theme.textOnSurface
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: 700
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "discoveryPercent"
            textFormat: Text.PlainText
            text: page.discoveryText
            color: Theme.accent
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: 700
        }
    }
    // Dragging only shows the balance; releasing stores it and asks for new
    // suggestions once.
    Slider {
        id: discoverySlider
        objectName: "discoverySlider"
        Layout.fillWidth: true
        Layout.topMargin: 4
        from: 0
        to: 1
        value: Controller.discovery
        onMoved: Controller.runPreviewDiscovery(value)
        Accessible.name: qsTr("Больше знакомого или новых открытий")
        Accessible.description: page.discoveryText
        FocusRing {
            radius: height / 2
            shown: discoverySlider.visualFocus
        }
        onPressedChanged: if (!pressed) Controller.startSetDiscovery(value)
    }
    RowLayout {
        Layout.fillWidth: true
        Text {
            Layout.fillWidth: true
            text: qsTr("Знакомое")
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
        Text {
            text: qsTr("Удиви меня")
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }
}
