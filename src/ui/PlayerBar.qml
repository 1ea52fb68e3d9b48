import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavune.Core
import Tavune.Ui

// The player along the bottom of the window. Wide: track block, transport
// and progress in the middle, queue, sound and volume. Narrow: track block
// with play, next and queue, the progress slider under them.
Rectangle {
    id: bar

    readonly property var track: Controller.current
    readonly property bool loaded: track !== undefined
    readonly property bool wide: Window.width >= 900
    readonly property real maximum: Controller.duration < 1 ? 1 : Controller.duration
    readonly property real progress: Math.min(Math.max(Controller.position, 0), maximum)
    readonly property string playTip: Controller.playing ? qsTr("Пауза") : qsTr("Слушать")
    readonly property string repeatTip: {
        switch (Controller.repeatMode) {
        case Controller.RepeatMode.All: return qsTr("Повтор очереди")
        case Controller.RepeatMode.One: return qsTr("Повтор трека")
        }
        return qsTr("Без повтора")
    }

    function showQueue() {
        return Dialogs.showQueue(Overlay.overlay)
    }
    function showAudioSettings() {
        return Dialogs.showAudioSettings(Overlay.overlay)
    }

    objectName: "playerBar"
    color: "#0B0B0E"
    implicitHeight: wide ? 84 : 104

    Rectangle {
        width: parent.width
        height: 1
        color: Theme.divider
    }

    // ---- Wide (each layout is made only while the window has its width)
    Loader {
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        active: bar.wide
        sourceComponent: RowLayout {
            objectName: "wideBar"
            spacing: 16

            TrackBlock {
                Layout.preferredWidth: 230
                Layout.maximumWidth: 230
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 8
                    IconButton {
                        objectName: "shuffleButton"
                        symbol: "shuffle"
                        symbolSize: 20
                        symbolColor: Controller.shuffle ? Theme.accent : Theme.textMuted
                        tip: qsTr("Перемешать")
                        focusPolicy: Qt.TabFocus
                        onClicked: Controller.runToggleShuffle()
                    }
                    IconButton {
                        objectName: "previousButton"
                        symbol: "previous"
                        tip: qsTr("Предыдущий трек")
                        focusPolicy: Qt.TabFocus
                        onClicked: Controller.startPrevious()
                    }
                    PlayButton { objectName: "playButton" }
                    IconButton {
                        objectName: "nextButton"
                        symbol: "next"
                        tip: qsTr("Следующий трек")
                        focusPolicy: Qt.TabFocus
                        onClicked: Controller.startNext()
                    }
                    IconButton {
                        objectName: "repeatButton"
                        symbol: Controller.repeatMode === Controller.RepeatMode.One ? "repeatOne" : "repeat"
                        symbolSize: 20
                        symbolColor: Controller.repeatMode === Controller.RepeatMode.Off
                                     ? Theme.textMuted : Theme.accent
                        tip: bar.repeatTip
                        focusPolicy: Qt.TabFocus
                        onClicked: Controller.runCycleRepeat()
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    TimeText {
                        objectName: "elapsedText"
                        horizontalAlignment: Text.AlignRight
                        text: Controller.clockText(Controller.position)
                    }
                    ProgressSlider {
                        objectName: "progressSlider"
                        Layout.fillWidth: true
                    }
                    TimeText {
                        objectName: "totalText"
                        text: Controller.clockText(Controller.duration)
                    }
                }
            }
            IconButton {
                objectName: "queueButton"
                symbol: "queue"
                symbolSize: 20
                tip: qsTr("Очередь")
                focusPolicy: Qt.TabFocus
                onClicked: bar.showQueue()
            }
            IconButton {
                objectName: "soundButton"
                symbol: "tune"
                symbolSize: 20
                tip: qsTr("Звук и таймер")
                focusPolicy: Qt.TabFocus
                onClicked: bar.showAudioSettings()
            }
            Icon {
                symbol: "volume"
                size: 20
                color: Theme.textMuted
            }
            Slider {
                objectName: "volumeSlider"
                Layout.preferredWidth: 100
                from: 0
                to: 1
                value: Controller.volume
                focusPolicy: Qt.TabFocus
                Accessible.name: qsTr("Громкость")
                Accessible.description: Math.round(value * 100) + " %"
                onMoved: Controller.startSetVolume(value)
                FocusRing {
                    radius: height / 2
                    shown: parent.visualFocus
                }
            }
        }
    }

    // ---- Narrow
    Loader {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 8
        anchors.topMargin: 10
        active: !bar.wide
        sourceComponent: ColumnLayout {
            objectName: "narrowBar"
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                spacing: 4
                TrackBlock { Layout.fillWidth: true }
                AbstractButton {
                    objectName: "narrowPlayButton"
                    implicitWidth: 44
                    implicitHeight: 44
                    focusPolicy: Qt.TabFocus
                    hoverEnabled: true
                    contentItem: Item {
                        Icon {
                            anchors.centerIn: parent
                            visible: !Controller.buffering
                            symbol: Controller.playing ? "pause" : "play"
                            size: 34
                            color: Theme.accent
                        }
                        BusyIndicator {
                            anchors.centerIn: parent
                            width: 26
                            height: 26
                            visible: Controller.buffering
                            running: visible
                        }
                    }
                    ToolTip.visible: hovered || visualFocus
                    ToolTip.text: bar.playTip
                    ToolTip.delay: Theme.tooltipDelay
                    Accessible.name: bar.playTip
                    onClicked: Controller.startTogglePlay()
                    FocusRing {
                        radius: width / 2
                        shown: parent.visualFocus
                    }
                }
                IconButton {
                    objectName: "narrowNextButton"
                    symbol: "next"
                    tip: qsTr("Следующий трек")
                    focusPolicy: Qt.TabFocus
                    onClicked: Controller.startNext()
                }
                IconButton {
                    objectName: "narrowQueueButton"
                    symbol: "queue"
                    symbolSize: 20
                    tip: qsTr("Очередь")
                    focusPolicy: Qt.TabFocus
                    onClicked: bar.showQueue()
                }
            }
            ProgressSlider {
                objectName: "narrowProgressSlider"
                Layout.fillWidth: true
                Layout.rightMargin: 6
            }
        }
    }

    // The cover and the two lines; during the game the track stays a secret.
    component TrackBlock: RowLayout {
        spacing: 12
        CoverArt {
            objectName: "playerCover"
            size: 46
            seed: bar.loaded && !Controller.gameActive ? bar.track.colorSeed : 99
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "playerTitle"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: Controller.gameActive ? qsTr("Угадай трек")
                      : bar.loaded ? bar.track.title : qsTr("Музыка ждёт тебя")
                color: Theme.textOnSurface
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Bold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                objectName: "playerSubtitle"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: Controller.gameActive ? qsTr("Пять секунд • четыре варианта")
                      : bar.loaded ? bar.track.artist : qsTr("Выбери трек и нажми play")
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 13
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }

    component PlayButton: AbstractButton {
        implicitWidth: 38
        implicitHeight: 38
        focusPolicy: Qt.TabFocus
        hoverEnabled: true
        background: Rectangle {
            radius: width / 2
            color: parent.down ? Qt.darker(Theme.accent, 1.15) : Theme.accent
        }
        contentItem: Item {
            Icon {
                anchors.centerIn: parent
                visible: !Controller.buffering
                symbol: Controller.playing ? "pause" : "play"
                size: 22
                color: Theme.textOnPrimary
            }
            BusyIndicator {
                anchors.centerIn: parent
                width: 22
                height: 22
                visible: Controller.buffering
                running: visible
                Material.accent: Theme.textOnPrimary
            }
        }
        ToolTip.visible: hovered || visualFocus
        ToolTip.text: bar.playTip
        ToolTip.delay: Theme.tooltipDelay
        Accessible.name: bar.playTip
        onClicked: Controller.startTogglePlay()
        FocusRing {
            anchors.margins: -3
            radius: width / 2
            shown: parent.visualFocus
        }
    }

    component ProgressSlider: Slider {
        from: 0
        to: bar.maximum
        value: bar.progress
        enabled: bar.loaded
        focusPolicy: Qt.NoFocus
        Accessible.name: qsTr("Позиция в треке")
        Accessible.description: qsTr("%1 из %2").arg(Controller.clockText(value)).arg(Controller.clockText(to))
        onMoved: Controller.startSeek(value)
    }

    component TimeText: Text {
        textFormat: Text.PlainText
        Layout.preferredWidth: 36
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
}
