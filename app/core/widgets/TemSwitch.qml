import QtQuick
import QtQuick.Controls.Basic
import Tembrel.Ui

// A switch with a white thumb on a primary track when on, and no track outline.
Switch {
    id: control

    padding: 0
    implicitWidth: 52
    implicitHeight: 32

    indicator: Rectangle {
        implicitWidth: 52
        implicitHeight: 32
        x: control.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        radius: height / 2
        color: control.checked ? AppTheme.primary : AppTheme.switchTrackOff
        Behavior on color { ColorAnimation { duration: 150 } }

        Rectangle {
            width: control.checked ? 24 : 18
            height: width
            radius: width / 2
            anchors.verticalCenter: parent.verticalCenter
            x: control.checked ? parent.width - width - 4 : 7
            color: "white"
            Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
            Behavior on width { NumberAnimation { duration: 150 } }
        }
    }
    contentItem: Item {}
}
