import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavune
import Tavune.Core
import Tavune.Ui
import Tavune.Games

// The main view: sidebar (or drawer), top bar with the search field, the
// content area, the notice banner, the player bar and, when narrow, the
// bottom navigation. It owns the only navigation state of the program:
// the section shown and the mix that is open.
FocusScope {
    id: shell

    // The section shown in the content area, a Section value.
    property int section: Section.Home
    // The mix that Section.Mix shows, as { id }; kept by id, so a renamed or
    // refreshed mix stays selected and a deleted one leaves the area empty.
    property var selection: null

    readonly property bool wide: width >= 900
    readonly property string selectedMixId: selection ? selection.id : ""
    readonly property real pagePadding: wide ? 32 : 20
    // A new identity makes a new scrolling area, which starts at the top.
    readonly property string contentIdentity: [Controller.ready, section, selectedMixId,
                                               Controller.artist, Controller.mixTracks.found]
                                              .join("\n")
    property string shownIdentity
    // The section the shown page was made for.
    readonly property int pageSection: content.section

    function navigate(to) {
        Controller.runCloseArtist()
        section = to
        selection = null
    }

    function openMix(mixId) {
        Controller.runCloseArtist()
        selection = { id: mixId }
        section = Section.Mix
    }

    // The sound and timer dialog belongs to the player bar.
    function showAudioSettings() {
        playerBar.showAudioSettings()
    }

    // The home page's way to the library: the search text follows the
    // controller's query without searching again.
    function openLibrary() {
        searchField.text = Controller.query
        navigate(Section.Library)
    }

    // The page of the content area: the loading indicator, a page's file
    // (each compiled when it is first shown, so a start compiles only the
    // frame around them), or "" for none.
    function pageFor() {
        if (!Controller.ready)
            return loadingPage
        if (Controller.artist !== "")
            return "ArtistContent.qml"
        switch (section) {
        case Section.Home: return "HomeContent.qml"
        case Section.Library: case Section.Favourites: case Section.Downloads:
            return "LibraryContent.qml"
        case Section.Statistics: return "StatsContent.qml"
        case Section.Games: return "GamesContent.qml"
        case Section.Settings: return "SettingsContent.qml"
        case Section.Mix: return Controller.mixTracks.found ? "LibraryContent.qml" : ""
        }
        return ""
    }

    function showContent() {
        if (shownIdentity === contentIdentity && content.status !== Loader.Null)
            return
        shownIdentity = contentIdentity
        content.sourceComponent = null
        content.section = section
        const page = pageFor()
        if (typeof page !== "string")
            content.sourceComponent = page
        else if (page !== "")
            content.setSource(Qt.resolvedUrl(page), { shell: shell })
    }

    focus: true
    onContentIdentityChanged: Qt.callLater(showContent)
    onWideChanged: if (wide) drawer.close()
    Component.onCompleted: {
        showContent()
        forceActiveFocus()
    }

    Binding {
        target: Controller.mixTracks
        property: "mixId"
        value: shell.selectedMixId
    }

    // The volume M gives back; the volume at start until the first mute.
    property real unmutedVolume: 0.75
    // The keyboard's way around the window, as the keys button lists it.
    readonly property string keysText: [
        qsTr("Пробел — play/pause"),
        qsTr("Ctrl + ← / → — смена трека"),
        qsTr("← / → — перемотка на 5 секунд"),
        qsTr("↑ / ↓ — громкость"),
        qsTr("M — выключить или вернуть звук"),
        qsTr("Ctrl + L — нравится играющий трек"),
        qsTr("Ctrl + F — поиск"),
        qsTr("Alt + ↑ / ↓ — переставить трек в очереди"),
        qsTr("Delete — убрать трек из очереди"),
        qsTr("Esc — выйти из поиска, закрыть окно или панель"),
        qsTr("Ctrl + Q — выйти из программы")
    ].join("\n")

    // The game's track stays a secret: it is neither moved through nor liked.
    function seekBy(seconds) {
        if (Controller.currentId === "" || Controller.gameActive)
            return
        const to = Controller.position + seconds
        Controller.startSeek(Math.max(0, Math.min(to, Controller.duration)))
    }

    function changeVolume(step) {
        const to = Math.round((Controller.volume + step) * 100) / 100
        Controller.startSetVolume(Math.max(0, Math.min(to, 1)))
    }

    function toggleMute() {
        if (Controller.volume > 0) {
            unmutedVolume = Controller.volume
            Controller.startSetVolume(0)
        } else {
            Controller.startSetVolume(unmutedVolume)
        }
    }

    function likePlaying() {
        if (Controller.currentId !== "" && !Controller.gameActive)
            Controller.startToggleLike(null, Controller.currentId)
    }

    function focusSearch() {
        searchField.forceActiveFocus(Qt.ShortcutFocusReason)
        searchField.selectAll()
    }

    ShellShortcuts {
        scope: shell
        // The drawer's popup item holds its content and takes the focus when it opens.
        extraScope: drawer.contentItem ? drawer.contentItem.parent : null
        onPlaybackIntent: Controller.startTogglePlay()
        onNextIntent: Controller.startNext()
        onPreviousIntent: Controller.startPrevious()
        onSeekForwardIntent: shell.seekBy(5)
        onSeekBackwardIntent: shell.seekBy(-5)
        onVolumeUpIntent: shell.changeVolume(0.05)
        onVolumeDownIntent: shell.changeVolume(-0.05)
        onMuteIntent: shell.toggleMute()
        onLikeIntent: shell.likePlaying()
        onSearchIntent: {
            drawer.close()
            shell.focusSearch()
        }
        // The program ends as when its window is closed.
        onQuitIntent: Qt.quit()
    }

    // Focusing the window refreshes the library; leaving, minimising or
    // closing it saves the listening checkpoint.
    Connections {
        target: Qt.application
        function onStateChanged(state) {
            if (state === Qt.ApplicationActive)
                Controller.startBackgroundRefresh()
            else
                Controller.startSavePlayback()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Sidebar {
                objectName: "sidebar"
                visible: shell.wide
                Layout.preferredWidth: 218
                Layout.fillHeight: true
                selected: shell.section
                onNavigate: section => shell.navigate(section)
                onOpenMix: mixId => shell.openMix(mixId)
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                // ---- Top bar
                RowLayout {
                    objectName: "topBar"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 72
                    Layout.leftMargin: shell.wide ? shell.pagePadding : 12
                    Layout.rightMargin: shell.pagePadding
                    spacing: 0

                    IconButton {
                        objectName: "menuButton"
                        visible: !shell.wide
                        Layout.rightMargin: 6
                        symbol: "menu"
                        tip: qsTr("Меню")
                        onClicked: drawer.open()
                    }
                    TextField {
                        id: searchField
                        objectName: "searchField"
                        Layout.fillWidth: true
                        implicitHeight: 44
                        topPadding: 0
                        bottomPadding: 0
                        leftPadding: 44
                        rightPadding: text !== "" ? 44 : 16
                        verticalAlignment: TextInput.AlignVCenter
                        placeholderText: qsTr("Трек, исполнитель или альбом")
                        placeholderTextColor: Theme.textMuted
                        color: Theme.textOnSurface
                        font.pixelSize: 14
                        selectByMouse: true
                        // Typing goes here only while the accent edge shows.
                        background: Rectangle {
                            color: Theme.surface
                            radius: 14
                            border.width: searchField.activeFocus ? Theme.focusRingWidth : 0
                            border.color: Theme.focusRing
                        }
                        Accessible.name: placeholderText

                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            x: 14
                            symbol: "search"
                            size: 20
                            color: Theme.textMuted
                        }
                        IconButton {
                            objectName: "clearSearchButton"
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.right: parent.right
                            anchors.rightMargin: 4
                            implicitWidth: 36
                            implicitHeight: 36
                            visible: searchField.text !== ""
                            symbol: "close"
                            symbolSize: 18
                            symbolColor: Theme.textMuted
                            tip: qsTr("Очистить поиск")
                            focusPolicy: Qt.NoFocus
                            onClicked: {
                                searchField.text = ""
                                Controller.runSearch("")
                            }
                        }

                        // Only the user's own edits search; a copied query does not.
                        onTextEdited: {
                            Controller.runSearch(text)
                            if (text !== "" && shell.section !== Section.Library)
                                shell.navigate(Section.Library)
                        }
                    }
                    Item { implicitWidth: 16 }
                    StatusPill {
                        objectName: "statusPill"
                        visible: shell.wide
                    }
                    Item { implicitWidth: 12 }
                    IconButton {
                        id: keysButton
                        // Pinned open by a click, until the pointer leaves.
                        property bool listed: false
                        objectName: "keysButton"
                        symbol: "keyboard"
                        symbolColor: Theme.navIcon
                        focusPolicy: Qt.TabFocus
                        Accessible.name: qsTr("Клавиши")
                        Accessible.description: shell.keysText
                        onClicked: listed = !listed
                        onHoveredChanged: if (!hovered) listed = false

                        // The list in the window's own dark card, under the
                        // button's right edge.
                        ToolTip {
                            objectName: "keysList"
                            parent: keysButton
                            visible: keysButton.hovered || keysButton.visualFocus || keysButton.listed
                            delay: keysButton.listed ? 0 : Theme.tooltipDelay
                            x: keysButton.width - width
                            y: keysButton.height + 8
                            padding: 16
                            enter: null
                            exit: null
                            background: Rectangle {
                                color: "#1A1A20"
                                radius: 12
                                border.color: "#2A2A33"
                            }
                            contentItem: Column {
                                spacing: 8
                                Text {
                                    textFormat: Text.PlainText
                                    text: qsTr("Клавиши")
                                    color: Theme.accent
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 13
                                    font.weight: Font.Bold
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    text: shell.keysText
                                    color: Theme.textOnSurface
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 13
                                    lineHeight: 1.35
                                }
                            }
                        }
                    }
                    IconButton {
                        objectName: "refreshButton"
                        symbol: "refresh"
                        tip: qsTr("Обновить библиотеку")
                        enabled: !Controller.busy
                        focusPolicy: Qt.TabFocus
                        onClicked: Controller.startRefresh()
                    }
                    Item {
                        visible: shell.wide
                        implicitWidth: 10
                    }
                    Rectangle {
                        objectName: "avatar"
                        implicitWidth: 34
                        implicitHeight: 34
                        radius: 17
                        color: Theme.highlight
                        Text {
                            objectName: "avatarLetter"
                            anchors.centerIn: parent
                            textFormat: Text.PlainText
                            text: Graphemes.initial(Controller.username)
                            color: Theme.accent
                            font.family: Theme.fontFamily
                            font.pixelSize: 16
                            font.weight: 800
                        }
                    }
                }

                // ---- Busy line
                Item {
                    objectName: "busyLine"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 2
                    visible: Controller.busy
                    clip: true
                    Rectangle {
                        id: runner
                        width: parent.width * 0.3
                        height: 2
                        radius: 1
                        color: Theme.accent
                        NumberAnimation on x {
                            from: -runner.width
                            to: runner.parent.width
                            duration: 1200
                            loops: Animation.Infinite
                            running: Controller.busy
                        }
                    }
                }

                // ---- Content area
                Loader {
                    id: content
                    // The section the page was made for; it changes only
                    // together with the page.
                    property int section: -1
                    objectName: "content"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                }
            }
        }

        // ---- Notice banner
        Rectangle {
            objectName: "noticeBanner"
            Layout.fillWidth: true
            visible: Controller.message !== ""
            implicitHeight: Math.max(48, noticeText.implicitHeight + 20)
            color: Theme.banner

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 10
                spacing: 12
                Icon {
                    symbol: "info"
                    size: 20
                    color: Theme.accent
                }
                Text {
                    id: noticeText
                    objectName: "noticeText"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: Controller.message
                    color: Theme.textOnSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                }
                IconButton {
                    objectName: "closeNoticeButton"
                    symbol: "close"
                    symbolSize: 20
                    tip: qsTr("Закрыть сообщение")
                    focusPolicy: Qt.TabFocus
                    onClicked: Controller.notice("")
                }
            }
        }

        PlayerBar {
            id: playerBar
            objectName: "playerBar"
            Layout.fillWidth: true
        }

        BottomNav {
            objectName: "bottomNav"
            visible: !shell.wide
            Layout.fillWidth: true
            Layout.preferredHeight: 62
            section: shell.section
            onNavigate: section => shell.navigate(section)
        }
    }

    Drawer {
        id: drawer
        objectName: "drawer"
        width: 240
        height: shell.height
        edge: Qt.LeftEdge
        interactive: !shell.wide
        // Keys go to the drawer while it is open; the shortcuts still act there.
        focus: true
        padding: 0
        background: Rectangle { color: Theme.sidebar }
        Overlay.modal: Rectangle { color: "#99000000" }

        // Made only while the drawer can be opened (or is still open).
        Loader {
            anchors.fill: parent
            active: !shell.wide || drawer.visible
            sourceComponent: Sidebar {
                objectName: "drawerSidebar"
                selected: shell.section
                onNavigate: section => {
                    drawer.close()
                    shell.navigate(section)
                }
                onOpenMix: mixId => {
                    Controller.runCloseArtist()
                    drawer.close()
                    shell.openMix(mixId)
                }
            }
        }
    }

    // ---- Pages: the loading indicator here, the others in *Content.qml

    Component {
        id: loadingPage
        Item {
            BusyIndicator {
                objectName: "loadingIndicator"
                anchors.centerIn: parent
                running: true
            }
        }
    }
}
