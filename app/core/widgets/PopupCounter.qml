import QtQuick
import QtQuick.Templates as T
import Tembrel.Ui

// Counts one popup in the shared popup count while it is open, and un-counts it if it is destroyed while open.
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
        function onClosed() { counter._count(false) }
    }

    Component.onDestruction: _count(false)
}
