import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavune.Ui
import Tavune.Games

// The games section: the guess-the-track card. The game lives as long as
// the page; leaving the page ends it and loses the score.
Flickable {
    id: page

    property real horizontalPadding: 32

    readonly property color green: Theme.lossless
    readonly property color coral: "#FF8A7A"
    readonly property bool pickedAny: game.picked !== ""

    objectName: "gamesPage"
    contentHeight: column.implicitHeight + 38
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    GuessGame {
        id: game
        objectName: "guessGame"
    }

    ColumnLayout {
        id: column
        x: page.horizontalPadding
        y: 6
        width: page.width - 2 * page.horizontalPadding
        spacing: 0

        SectionTitle {
            Layout.fillWidth: true
            title: qsTr("Музыка, с которой можно играть")
            subtitle: qsTr("Небольшой перерыв. Всё из твоей библиотеки.")
        }

        Rectangle {
            objectName: "gameCard"
            Layout.fillWidth: true
            implicitHeight: card.implicitHeight + 56
            color: Theme.surface
            radius: 16

            ColumnLayout {
                id: card
                x: 28
                y: 28
                width: parent.width - 56
                spacing: 0

                RowLayout {
                    spacing: 12
                    Rectangle {
                        implicitWidth: 44
                        implicitHeight: 44
                        radius: 12
                        color: Theme.highlight
                        Icon {
                            anchors.centerIn: parent
                            symbol: "gamepad"
                            size: 24
                            color: Theme.accent
                        }
                    }
                    Text {
                        text: qsTr("Угадай трек")
                        color: Theme.textOnSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 20
                        font.weight: 800
                    }
                }
                Text {
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    text: qsTr("Пять секунд музыки. Четыре варианта. Насколько хорошо ты знаешь свою библиотеку?")
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    lineHeight: 1.4
                    wrapMode: Text.Wrap
                }

                // ---- Not started
                PillButton {
                    objectName: "startGameButton"
                    visible: game.round === 0
                    Layout.topMargin: 22
                    kind: "filled"
                    symbol: "play"
                    text: qsTr("Начать игру")
                    onClicked: game.startNextRound()
                }

                // ---- A round
                ColumnLayout {
                    visible: game.round >= 1
                    Layout.fillWidth: true
                    Layout.topMargin: 22
                    spacing: 0

                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            objectName: "roundText"
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            text: qsTr("РАУНД %1").arg(game.round)
                            color: Theme.textMuted
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                            font.weight: 700
                            font.letterSpacing: 1.2
                        }
                        Text {
                            objectName: "scoreText"
                            textFormat: Text.PlainText
                            text: qsTr("%1 / %2 верно").arg(game.rightAnswers).arg(game.answered)
                            color: page.green
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                            font.weight: 700
                        }
                    }

                    Icon {
                        objectName: "roundSymbol"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 18
                        Layout.bottomMargin: 18
                        size: 64
                        symbol: game.loading ? "hourglass"
                              : !page.pickedAny ? "equalizer"
                              : game.picked === game.answerId ? "check" : "info"
                        color: game.loading ? Theme.textMuted
                             : !page.pickedAny ? Theme.accent
                             : game.picked === game.answerId ? page.green : page.coral
                    }

                    Repeater {
                        model: game.options
                        delegate: AbstractButton {
                            id: option
                            required property var modelData
                            readonly property bool isAnswer: modelData.trackId === game.answerId
                            readonly property bool pickedWrongly: page.pickedAny
                                                                  && modelData.trackId === game.picked
                                                                  && !isAnswer
                            readonly property bool markedRight: page.pickedAny && isAnswer

                            objectName: "gameOption"
                            Layout.fillWidth: true
                            Layout.bottomMargin: 10
                            implicitHeight: 56
                            enabled: !page.pickedAny && !game.loading
                            focusPolicy: Qt.TabFocus
                            leftPadding: 18
                            rightPadding: 16
                            text: modelData.title
                            Accessible.description: option.markedRight ? qsTr("Верный ответ")
                                                  : option.pickedWrongly ? qsTr("Неверный ответ") : ""

                            FocusRing {
                                radius: 14
                                shown: option.visualFocus
                            }
                            background: Rectangle {
                                radius: 14
                                color: option.hovered && option.enabled ? Theme.hover : "transparent"
                                border.width: option.markedRight || option.pickedWrongly ? 1.5 : 1
                                border.color: option.markedRight ? page.green
                                            : option.pickedWrongly ? page.coral : "#2A2A33"
                            }
                            contentItem: RowLayout {
                                spacing: 10
                                Text {
                                    Layout.fillWidth: true
                                    textFormat: Text.PlainText
                                    text: option.text
                                    color: option.markedRight ? page.green : Theme.textOnSurface
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 15
                                    font.weight: 600
                                    elide: Text.ElideRight
                                    horizontalAlignment: Text.AlignLeft
                                }
                                Icon {
                                    visible: option.markedRight
                                    symbol: "check"
                                    size: 20
                                    color: page.green
                                }
                            }
                            onClicked: game.chooseOption(modelData.trackId)
                        }
                    }

                    PillButton {
                        objectName: "replayButton"
                        visible: !page.pickedAny
                        Layout.topMargin: 4
                        kind: "text"
                        symbol: "replay"
                        enabled: !game.loading
                        text: qsTr("Послушать ещё раз")
                        onClicked: game.startReplay()
                    }
                    PillButton {
                        objectName: "nextRoundButton"
                        visible: page.pickedAny
                        Layout.topMargin: 4
                        kind: "filled"
                        text: qsTr("Следующий раунд")
                        onClicked: game.startNextRound()
                    }
                }
            }
        }

        Text {
            objectName: "gameNote"
            Layout.fillWidth: true
            Layout.topMargin: 14
            text: qsTr("Игра использует доступные треки. В офлайне — только скачанные. Название в плеере скрыто до выхода из игры.")
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: 13
            lineHeight: 1.4
            wrapMode: Text.Wrap
        }
    }
}
