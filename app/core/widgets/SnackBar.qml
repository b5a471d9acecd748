import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tembrel.Ui

// The snack bar of the notice layer: one line or two of text on a dark bar at the bottom of the window. It is a
// notice, not a dialog: it takes no focus and does not count as an open popup.
Popup {
    id: bar

    property string message
    property real bottomGap: 16

    objectName: "snackBar"
    parent: T.Overlay.overlay
    modal: false
    dim: false
    focus: false
    closePolicy: Popup.NoAutoClose
    z: 900
    padding: 0
    width: Math.min(560, (parent ? parent.width : 560) - 32)
    height: label.implicitHeight + 28
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height - height - bottomGap : 0

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 }
    }

    background: Rectangle {
        radius: 8
        // Inverted against the page, as snack bars are: dark on light themes, light on dark ones.
        color: AppTheme.palette.inverseSurface
    }
    Component.onCompleted: WidgetSupport.hideAccessiblePopup(bar)

    contentItem: TemText {
        id: label
        objectName: "snackBarMessage"
        // The one node a screen reader announces as the notice shows.
        Accessible.role: Accessible.AlertMessage
        leftPadding: 16
        rightPadding: 16
        verticalAlignment: Text.AlignVCenter
        text: bar.message
        textStyle: TembrelText.BodyMd
        color: AppTheme.palette.inverseText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
}
