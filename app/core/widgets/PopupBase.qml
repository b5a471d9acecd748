import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tembrel.Ui

// The one base of every dialog and sheet: it reports its opening and closing to the shared popup count, un-counts
// itself if it is destroyed while open, and is named by its title for a screen reader.
Popup {
    id: basePopup

    property string title

    readonly property PopupCounter counter: PopupCounter { popup: basePopup }

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    padding: 24

    onTitleChanged: WidgetSupport.nameAccessiblePopup(basePopup, Accessible.Dialog, title)
    Component.onCompleted: WidgetSupport.nameAccessiblePopup(basePopup, Accessible.Dialog, title)

    T.Overlay.modal: Rectangle {
        color: AppTheme.palette.scrim
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }
}
