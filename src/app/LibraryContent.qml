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
    title: section === Section.Library ? (Controller.query !== "" ? "Поиск" : "Моя музыка")
         : section === Section.Favourites ? "Избранное"
         : section === Section.Downloads ? "Всегда с тобой"
         : Controller.mixTracks.name
    subtitle: section === Section.Library ? Controller.trackCount + " треков • твоя личная библиотека"
            : section === Section.Favourites ? "Треки, к которым хочется возвращаться"
            : section === Section.Downloads ? Controller.downloadedCount + " треков доступны без интернета"
            : Controller.mixTracks.size + " треков • твой плейлист"
}
