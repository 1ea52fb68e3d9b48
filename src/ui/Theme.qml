pragma Singleton
import QtQuick

// The colours, type and symbols of the window. Dark, one theme, no light
// variant; the lilac primary is the accent of every screen.
QtObject {
    readonly property color background: "#070709"
    readonly property color primary: "#C1A8FF"
    readonly property color textOnPrimary: "#21162D"
    readonly property color secondary: "#CFF493"
    readonly property color textOnSecondary: "#000000"
    readonly property color error: "#CF6679"
    readonly property color textOnError: "#000000"
    readonly property color surface: "#101013"
    readonly property color textOnSurface: "#FFFFFF"

    readonly property color accent: primary
    readonly property color sidebar: "#050506"
    readonly property color banner: "#342A43"
    readonly property color highlight: "#292333"
    readonly property color hover: "#111116"
    readonly property color navIcon: "#90909F"
    readonly property color navLabel: "#A4A4B2"
    readonly property color textMuted: "#8E8E9C"
    readonly property color divider: "#1C1C22"
    readonly property color badge: "#18181E"
    readonly property color lossless: "#8EE0A6"
    readonly property color lossy: "#C4C4CF"
    // The edge drawn round the control that the keyboard works.
    readonly property color focusRing: accent
    readonly property int focusRingWidth: 2

    readonly property string fontFamily: "Manrope"
    readonly property string iconFamily: "Material Icons"
    readonly property int tooltipDelay: 500

    // Symbols of the Material Icons font by their look.
    readonly property var symbols: ({
        "sparkles": "\ue65f",
        "library": "\ue030",
        "heart": "\ue87d",
        "heartOutline": "\ue87e",
        "offline": "\ue90a",
        "barChart": "\ue26b",
        "gamepad": "\uea28",
        "tune": "\ue429",
        "soundWave": "\ue1b8",
        "plus": "\ue145",
        "queue": "\ue03d",
        "infinity": "\ueb3d",
        "flask": "\uea4b",
        "cloudDone": "\ue2bf",
        "cloudOff": "\ue2c1",
        "lock": "\ue897",
        "search": "\ue8b6",
        "close": "\ue5cd",
        "menu": "\ue5d2",
        "refresh": "\ue5d5",
        "info": "\ue88e",
        "note": "\ue405",
        "clock": "\ue8b5",
        "play": "\ue037",
        "northEast": "\uf1e1",
        "pause": "\ue034",
        "next": "\ue044",
        "previous": "\ue045",
        "equalizer": "\ue01d",
        "hourglass": "\ue88b",
        "replay": "\ue042",
        "highQuality": "\ue024",
        "devices": "\ue1b1",
        "cloud": "\ue2bd",
        "headphones": "\ue310",
        "playCircle": "\ue039",
        "album": "\ue019",
        "server": "\ue875",
        "login": "\uea77",
        "sync": "\ue627",
        "personAdd": "\ue7fe",
        "shuffle": "\ue043",
        "repeat": "\ue040",
        "repeatOne": "\ue041",
        "volume": "\ue050",
        "more": "\ue5d4",
        "download": "\ue2c4",
        "check": "\ue5ca",
        "openInNew": "\ue89e",
        "back": "\ue5c4",
        "keyboard": "\ue312",
        "dragHandle": "\ue945",
        "clearAll": "\ue0b8",
        "language": "\ue894"
    })
}
