import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tembrel.Ui

// The one base of every dialog and sheet: it reports its opening and closing to the shared popup count, un-counts
// itself if it is destroyed while open, and is named by its title for a screen reader. It takes the keyboard focus
// as it opens, so Tab stays inside and Escape closes it, and gives the focus back to the control that had it.
Popup {
    id: basePopup

    property string title

    readonly property PopupCounter counter: PopupCounter { popup: basePopup }
    property Item _focusBefore: null

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 24

    onAboutToShow: _focusBefore = WidgetSupport.windowFocusItem(parent)
    onClosed: {
        if (_focusBefore !== null && _focusBefore.visible && _focusBefore.enabled)
            _focusBefore.forceActiveFocus(Qt.OtherFocusReason)
        _focusBefore = null
    }

    onTitleChanged: WidgetSupport.nameAccessiblePopup(basePopup, Accessible.Dialog, title)
    Component.onCompleted: WidgetSupport.nameAccessiblePopup(basePopup, Accessible.Dialog, title)

    T.Overlay.modal: Rectangle {
        color: AppTheme.palette.scrim
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }
}
