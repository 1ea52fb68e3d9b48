import Tavune.Ui

// An artist's page in the shell's content area.
ArtistPage {
    required property Shell shell

    horizontalPadding: shell.pagePadding
}
