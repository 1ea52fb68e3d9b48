import QtQuick
import Tavune.Core

// Demo mode, in contact with the server, or offline: the first that holds.
Rectangle {
    id: pill

    readonly property string label: Controller.demo ? "Демо-режим"
                                  : Controller.online ? "На связи" : "Офлайн"
    readonly property string symbol: Controller.demo ? "flask"
                                   : Controller.online ? "cloudDone" : "offline"

    color: Theme.surface
    border.color: "#22222A"
    border.width: 1
    implicitHeight: 32
    implicitWidth: row.implicitWidth + 26
    radius: height / 2
    Accessible.role: Accessible.StaticText
    Accessible.name: pill.label

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 7
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: pill.symbol
            size: 16
            color: Theme.secondary
        }
        Text {
            objectName: "statusPillLabel"
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: pill.label
            color: Theme.textOnSurface
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: 600
        }
    }
}
