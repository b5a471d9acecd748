import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tembrel.Ui

// The one base of every dialog and sheet: it reports its opening and closing to the shared popup count, and
// un-counts itself if it is destroyed while open.
Popup {
    id: basePopup

    readonly property PopupCounter counter: PopupCounter { popup: basePopup }

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    padding: 24

    T.Overlay.modal: Rectangle {
        color: AppTheme.palette.scrim
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }
}
