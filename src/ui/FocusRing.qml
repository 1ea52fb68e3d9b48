import QtQuick

// The accent edge round a control that has the keyboard focus, laid over
// it; `shown` says when (a control's visualFocus: given by Tab, not by a
// click). A control marked so is scrolled into view in the list or page
// that holds it, so Tab never moves the focus out of sight.
Rectangle {
    id: ring

    property bool shown: false

    function reveal() {
        const control = parent
        let view = control ? control.parent : null
        while (view && view.flickableDirection === undefined)
            view = view.parent
        if (!view || !view.contentItem)
            return
        const margin = 16
        const top = control.mapToItem(view.contentItem, 0, 0).y - margin
        const bottom = top + control.height + 2 * margin
        const lowest = view.originY + Math.max(view.contentHeight - view.height, 0)
        if (top < view.contentY)
            view.contentY = Math.max(top, view.originY)
        else if (bottom > view.contentY + view.height)
            view.contentY = Math.min(bottom - view.height, lowest)
    }

    objectName: "focusRing"

    anchors.fill: parent
    color: "transparent"
    border.color: Theme.focusRing
    border.width: Theme.focusRingWidth
    visible: shown
    onShownChanged: if (shown) reveal()
}
