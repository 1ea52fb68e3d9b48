import Tavune.Core
import Tavune.Ui

// The library, favourites, downloads and a mix's page in the shell's content
// area: one list page with the section's tracks and texts.
LibraryPage {
    required property Shell shell
    // The section the page was made for; it changes only together with the page.
    readonly property int section: shell.pageSection

    horizontalPadding: shell.pagePadding
    mixId: section === Section.Mix ? shell.selectedMixId : ""
    model: section === Section.Library ? Controller.visibleTracks
         : section === Section.Favourites ? Controller.likedTracks
         : section === Section.Downloads ? Controller.downloadedTracks
         : Controller.mixTracks
    title: section === Section.Library ? (Controller.query !== "" ? qsTr("Поиск") : qsTr("Моя музыка"))
         : section === Section.Favourites ? qsTr("Избранное")
         : section === Section.Downloads ? qsTr("Всегда с тобой")
         : Controller.mixTracks.name
    subtitle: section === Section.Library ? qsTr("%n треков • твоя личная библиотека", "", Controller.trackCount)
            : section === Section.Favourites ? qsTr("Треки, к которым хочется возвращаться")
            : section === Section.Downloads ? qsTr("%n треков доступны без интернета", "", Controller.downloadedCount)
            : qsTr("%n треков • твой плейлист", "", Controller.mixTracks.size)
}
