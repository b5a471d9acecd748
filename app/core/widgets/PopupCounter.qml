import QtQuick
import QtQuick.Templates as T
import Tembrel.Ui

// Counts one popup in the shared popup count from its opening until its closing starts (a popup on its way out
// holds nothing back), and un-counts it if it is destroyed while open.
QtObject {
    id: counter

    required property T.Popup popup
    property bool _counted: false

    function _count(open) {
        if (open === _counted)
            return
        _counted = open
        if (open)
            PopupTracker.popupOpened()
        else
            PopupTracker.popupClosed()
    }

    readonly property Connections _follow: Connections {
        target: counter.popup
        function onAboutToShow() { counter._count(true) }
        function onAboutToHide() { counter._count(false) }
        function onClosed() { counter._count(false) }
    }

    Component.onDestruction: _count(false)
}
