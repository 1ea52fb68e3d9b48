import Tavune.Ui

// The statistics page in the shell's content area.
StatsPage {
    required property Shell shell

    horizontalPadding: shell.pagePadding
}
