import QtQuick
import Tembrel.Ui

// The second slide's illustration: what arrives, in a ring, with a small round badge for the check on arrival.
Item {
    id: art

    property real side: 160

    objectName: "receiveArt"
    width: side
    height: side

    Rectangle {
        objectName: "artRing"
        anchors.fill: parent
        radius: width / 2
        color: AppTheme.palette.accentTint
        border.width: 3
        border.color: AppTheme.palette.accent
        TemIcon {
            anchors.centerIn: parent
            icon: Icons.download
            size: art.side * 0.4
            color: AppTheme.palette.accent
        }
    }
    Rectangle {
        objectName: "artBadge"
        readonly property real diameter: art.side * 0.3
        width: diameter
        height: diameter
        radius: diameter / 2
        // On the ring's edge, at its lower right.
        x: art.side * 0.854 - diameter / 2
        y: art.side * 0.854 - diameter / 2
        color: AppTheme.palette.accent
        border.width: 3
        border.color: AppTheme.pageBackground
        TemIcon {
            anchors.centerIn: parent
            icon: Icons.check
            size: parent.diameter * 0.55
            color: AppTheme.onPrimary
        }
    }
}
