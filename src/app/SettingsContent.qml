import Tavune.Ui

// The settings page in the shell's content area.
SettingsPage {
    required property Shell shell

    horizontalPadding: shell.pagePadding
    onOpenAudioSettings: shell.showAudioSettings()
}
