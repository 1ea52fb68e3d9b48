import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavune.Core

// Equaliser, speed, levelling, gapless playback, sleep timer and volume.
BottomSheet {
    id: sheet

    objectName: "soundSheet"

    contentItem: Flickable {
        implicitHeight: column.implicitHeight
        contentWidth: width
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // Only when there is something to scroll: an idle bar would take the
        // presses at the right end of the volume slider.
        ScrollBar.vertical: ScrollBar { visible: parent.contentHeight > parent.height }

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 10

            Text {
                text: qsTr("Твой звук")
                color: Theme.textOnSurface
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: 800
                Layout.bottomMargin: 6
            }

            Label { text: qsTr("Эквалайзер") }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: Controller.eqPresetNames()
                    Chip {
                        required property string modelData
                        objectName: "eqChip"
                        // The presets are named in Russian, their translations
                        // are the controller's.
                        text: qsTranslate("AppController", modelData)
                        selected: Controller.eqPreset === modelData
                        onClicked: Controller.startSetEq(modelData)
                    }
                }
            }

            Label { text: qsTr("Скорость") }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: [{ rate: 0.75, label: "0.75x" }, { rate: 1.0, label: "1.0x" },
                            { rate: 1.25, label: "1.25x" }, { rate: 1.5, label: "1.5x" }]
                    Chip {
                        required property var modelData
                        objectName: "speedChip"
                        text: modelData.label
                        selected: Controller.speed === modelData.rate
                        onClicked: Controller.startSetSpeed(modelData.rate)
                    }
                }
            }

            Label { text: qsTr("Выравнивание громкости") }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    // In the order of the controller's levelling modes.
                    model: [qsTr("Выключено"), qsTr("По треку"), qsTr("По альбому")]
                    Chip {
                        required property string modelData
                        required property int index
                        objectName: "levellingChip"
                        text: modelData
                        selected: Controller.levelling === index
                        onClicked: Controller.startSetLevelling(index)
                    }
                }
            }
            Chip {
                objectName: "gaplessChip"
                text: qsTr("Без пауз между треками")
                selected: Controller.gapless
                onClicked: Controller.startSetGapless(!Controller.gapless)
            }

            Label { text: qsTr("Таймер сна") }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: [0, 15, 30, 60]
                    Chip {
                        required property int modelData
                        objectName: "sleepChip"
                        text: modelData === 0 ? qsTr("Выключить") : qsTr("%1 мин").arg(modelData)
                        onClicked: Controller.runSleep(modelData)
                    }
                }
            }
            // The line's place is kept while no timer runs: the sheet stands
            // on the window's bottom edge and would grow upwards, moving every
            // chip under the pointer when the line comes or goes.
            Item {
                Layout.fillWidth: true
                implicitHeight: sleepLine.implicitHeight
                Text {
                    id: sleepLine
                    objectName: "sleepLine"
                    width: parent.width
                    visible: Controller.sleepAtText !== ""
                    textFormat: Text.PlainText
                    text: qsTr("Музыка остановится в %1").arg(Controller.sleepAtText)
                    color: Theme.accent
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                }
            }

            Label { text: qsTr("Громкость") }
            Slider {
                objectName: "soundVolumeSlider"
                Layout.fillWidth: true
                from: 0
                to: 1
                value: Controller.volume
                Accessible.name: qsTr("Громкость")
                Accessible.description: Math.round(value * 100) + " %"
                onMoved: Controller.startSetVolume(value)
            }
        }
    }

    component Label: Text {
        Layout.topMargin: 8
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.weight: Font.Bold
    }
}
