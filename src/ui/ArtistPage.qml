import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavune.Core
import Tavune.Ui

// Every track of one artist, under a generated cover and a way back.
LibraryPage {
    id: page

    property string artist: Controller.artist

    // The cover's seed: the plain sum of the name's UTF-16 code units.
    function seedOf(name) {
        let sum = 0
        for (let i = 0; i < name.length; ++i)
            sum += name.charCodeAt(i)
        return sum
    }

    objectName: "artistPage"
    title: artist
    subtitle: Controller.artistSubtitle
    model: Controller.artistTrackList

    intro: ColumnLayout {
        spacing: 14
        PillButton {
            objectName: "artistBackButton"
            Layout.leftMargin: -10
            kind: "text"
            symbol: "back"
            text: qsTr("Назад")
            onClicked: Controller.runCloseArtist()
        }
        RowLayout {
            Layout.bottomMargin: 22
            spacing: 18
            CoverArt {
                objectName: "artistCover"
                size: 90
                seed: page.seedOf(page.artist)
            }
            ColumnLayout {
                spacing: 6
                Text {
                    text: qsTr("ИСПОЛНИТЕЛЬ")
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: 700
                    font.letterSpacing: 1.2
                }
                Text {
                    text: qsTr("Все добавленные треки в одном месте")
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                }
            }
        }
    }
}
