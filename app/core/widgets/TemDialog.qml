import QtQuick
import Tembrel.Ui

// A centred dialog in the card colour with radius 16, at most `maxWidth` wide and 16 points from the edges.
PopupBase {
    id: dialog

    property real maxWidth: 560
    property real maxHeight: parent ? parent.height - 32 : 560
    property color backgroundColor: AppTheme.card

    width: parent ? Math.min(maxWidth, parent.width - 32) : maxWidth
    height: Math.min(implicitHeight, maxHeight)
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0

    background: Rectangle {
        radius: 16
        color: dialog.backgroundColor
        border.width: AppTheme.dark ? 1 : 0
        border.color: AppTheme.border
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: 150; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 }
    }
}
