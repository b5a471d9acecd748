import QtQuick
import QtQuick.Controls.Basic
import Tembrel.Ui

// The page of "/loading": a blank page with a centred circular progress indicator.
Rectangle {
    objectName: "splashPage"
    color: AppTheme.pageBackground

    BusyIndicator {
        anchors.centerIn: parent
        running: true
        Accessible.name: Tr.common.loading
        contentItem: Item {
            implicitWidth: 40
            implicitHeight: 40
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.width: 4
                border.color: AppTheme.palette.accentTint
            }
            Rectangle {
                property real angle
                width: 10
                height: 10
                radius: 5
                color: AppTheme.palette.accent
                x: parent.width / 2 - 5 + 15 * Math.cos(angle)
                y: parent.height / 2 - 5 + 15 * Math.sin(angle)
                NumberAnimation on angle { from: 0; to: 2 * Math.PI; duration: 1000; loops: Animation.Infinite }
            }
        }
    }
}
