import QtQuick
import QtQuick.Controls.Basic
import Tembrel.Ui

// A scroll view whose vertical bar tells a screen reader where the view stands (TemScrollBar).
ScrollView {
    id: view

    ScrollBar.vertical: TemScrollBar {
        parent: view
        x: view.mirrored ? 0 : view.width - width
        y: view.topPadding
        height: view.availableHeight
        active: view.ScrollBar.horizontal.active
    }
}
