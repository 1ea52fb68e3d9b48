import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavune.Core
import Tavune.Ui

// The home page's greeting card: a dark lilac diagonal gradient, the disc
// of seed 99 half behind its top-right edge, the headline and the button
// that starts the listener's wave.
Item {
    id: card

    signal openSettings

    readonly property real borderWidth: 1
    // Inside the border; it decides where the disc sits, how much room the
    // text gets and whether the server button fits.
    readonly property real innerWidth: width - 2 * borderWidth

    objectName: "heroCard"
    implicitHeight: 252
    clip: true

    HeroGround {
        anchors.fill: parent
        borderWidth: card.borderWidth
    }

    CoverArt {
        objectName: "heroCover"
        seed: 99
        hero: true
        size: 305
        width: 305
        height: 305
        y: -30
        x: card.innerWidth >= 500 ? card.width - 15 - 305 : card.width + 100 - 305
        opacity: card.innerWidth >= 500 ? 1 : 0.32
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 28
        anchors.topMargin: 25
        anchors.bottomMargin: 24
        anchors.rightMargin: card.innerWidth > 650 ? 300 : 20
        spacing: 0

        RowLayout {
            spacing: 8
            Icon {
                symbol: "soundWave"
                size: 16
                color: Theme.accent
            }
            Text {
                text: qsTr("МУЗЫКА БЕЗ ЛИШНЕГО")
                color: Theme.accent
                font.family: Theme.fontFamily
                font.pixelSize: 11
                font.weight: 800
                font.letterSpacing: 1.6
            }
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 14
            text: qsTr("Твоя музыка.\nТвои правила.")
            color: Theme.textOnSurface
            font.family: Theme.fontFamily
            font.pixelSize: 34
            font.weight: 800
            font.letterSpacing: -1
            lineHeight: 1.05
            elide: Text.ElideRight
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 10
            text: qsTr("Слушай, открывай новое, забирай с собой.")
            color: "#CFC7DC"
            font.family: Theme.fontFamily
            font.pixelSize: 15
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            spacing: 12
            FilledButton {
                objectName: "waveButton"
                symbol: "play"
                text: qsTr("Включить мою волну")
                onClicked: Controller.startMyWave()
            }
            Button {
                id: serverButton
                objectName: "serverButton"
                visible: card.innerWidth > 600
                text: qsTr("Мой сервер ↗")
                flat: true
                font.family: Theme.fontFamily
                font.weight: 700
                font.capitalization: Font.MixedCase
                Material.foreground: Theme.textOnSurface
                // Manrope has no arrows: the arrow is the icon font's, so no
                // fallback font is loaded (with a glyph cache of its own)
                // for this one character.
                contentItem: Row {
                    spacing: 4
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: serverButton.text.replace(" ↗", "")
                        font: serverButton.font
                        color: Theme.textOnSurface
                    }
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "northEast"
                        size: 14
                    }
                }
                onClicked: card.openSettings()
                FocusRing {
                    anchors.fill: serverButton.background
                    radius: height / 2
                    shown: serverButton.visualFocus
                }
            }
        }
    }
}
