import Tavune.Core
import Tavune.Ui

// The library, favourites, downloads and a mix's page in the shell's content
// area: one list page with the section's tracks and texts.
LibraryPage {
    required property Shell shell
    // The section the page was made for; it changes only together with the page.
    readonly property int section: shell.pageSection

    horizontalPadding: shell.pagePadding
    mixId: section === 7 ? shell.selectedMixId : ""
    model: section === 1 ? Controller.visibleTracks
         : section === 2 ? Controller.likedTracks
         : section === 3 ? Controller.downloadedTracks
         : Controller.mixTracks
    title: section === 1 ? (Controller.query !== "" ? "Поиск" : "Моя музыка")
         : section === 2 ? "Избранное"
         : section === 3 ? "Всегда с тобой"
         : Controller.mixTracks.name
    subtitle: section === 1 ? Controller.trackCount + " треков • твоя личная библиотека"
            : section === 2 ? "Треки, к которым хочется возвращаться"
            : section === 3 ? Controller.downloadedCount + " треков доступны без интернета"
            : Controller.mixTracks.size + " треков • твой плейлист"
}
