import QtQuick
import Tembrel.Ui

// A bottom sheet in the card colour with rounded top corners (radius 16), sliding up from the bottom edge.
PopupBase {
    id: sheet

    property real maxWidth: 720

    width: parent ? Math.min(maxWidth, parent.width) : maxWidth
    height: Math.min(implicitHeight, parent ? parent.height * 0.9 : implicitHeight)
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height - height : 0
    topPadding: 28

    background: Item {
        clip: true
        Rectangle {
            anchors.fill: parent
            anchors.bottomMargin: -16
            radius: 16
            color: AppTheme.card
            border.width: AppTheme.dark ? 1 : 0
            border.color: AppTheme.border
        }
        Rectangle {
            width: 36
            height: 4
            radius: 2
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            color: AppTheme.palette.mutedText
            opacity: 0.5
        }
    }

    // The entry slides to where the sheet's height put it when it began; content that lays itself out once it
    // has its width (a wrapping row) makes the sheet taller meanwhile, so its place is bound again at the end.
    onOpened: y = Qt.binding(() => parent ? parent.height - height : 0)

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; to: sheet.parent ? sheet.parent.height - sheet.height : 0; duration: 220; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "y"; to: sheet.parent ? sheet.parent.height : 0; duration: 180; easing.type: Easing.InCubic }
    }
}
