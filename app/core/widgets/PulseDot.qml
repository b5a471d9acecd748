import QtQuick
import Tembrel.Ui

// A small dot whose opacity breathes between 0.4 and 1.0 to show that something is live.
Rectangle {
    id: dot

    property real size: 6

    implicitWidth: size
    implicitHeight: size
    radius: size / 2
    color: AppTheme.palette.accent

    SequentialAnimation on opacity {
        loops: Animation.Infinite
        running: true
        NumberAnimation { from: 0.4; to: 1.0; duration: 1800 }
        NumberAnimation { from: 1.0; to: 0.4; duration: 1800 }
    }
}
