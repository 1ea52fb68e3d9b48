import QtQuick

// One symbol of the icon font, named by its look (Theme.symbols).
Text {
    property string symbol
    property real size: 22

    text: Theme.symbols[symbol] || ""
    color: Theme.textOnSurface
    font.family: Theme.iconFamily
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
}
