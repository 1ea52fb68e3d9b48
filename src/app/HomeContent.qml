import Tavune.Ui

// The home page in the shell's content area.
HomePage {
    required property Shell shell

    horizontalPadding: shell.pagePadding
    onOpenLibrary: shell.openLibrary()
    onOpenSettings: shell.navigate(Section.Settings)
}
