import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

// A page laid out at its full height in one column that scrolls as a whole,
// 6 from the top and 32 from the bottom, with the layout's side padding.
Flickable {
    id: page

    property real horizontalPadding: 32
    // The width the page's column gets: the area minus the side padding.
    readonly property real innerWidth: width - 2 * horizontalPadding
    default property alias content: column.data

    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 6 + 32
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    ColumnLayout {
        id: column
        x: page.horizontalPadding
        y: 6
        width: page.innerWidth
        spacing: 0
    }
}
