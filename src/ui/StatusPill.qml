import QtQuick
import Tavune.Core

// Demo mode, a session the server has ended, in contact with the server, or
// offline: the first that holds. Only contact with the server wears the
// green of all being well.
Rectangle {
    id: pill

    readonly property string mode: Controller.demo ? "demo"
                                 : Controller.sessionExpired ? "expired"
                                 : Controller.online ? "online" : "offline"
    readonly property string label: ({
        "demo": qsTr("Демо-режим"),
        "expired": qsTr("Сессия истекла"),
        "online": qsTr("На связи"),
        "offline": qsTr("Офлайн")
    })[mode]
    readonly property string symbol: ({
        "demo": "flask",
        "expired": "lock",
        "online": "cloudDone",
        "offline": "cloudOff"
    })[mode]
    readonly property color tint: mode === "expired" ? Theme.error
                                : mode === "offline" ? Theme.textMuted : Theme.secondary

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
            objectName: "statusPillIcon"
            anchors.verticalCenter: parent.verticalCenter
            symbol: pill.symbol
            size: 16
            color: pill.tint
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
