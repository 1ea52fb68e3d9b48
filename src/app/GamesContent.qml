import Tavune.Games

// The games page in the shell's content area.
GamesPage {
    required property Shell shell

    horizontalPadding: shell.pagePadding
}
