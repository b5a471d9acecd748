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
        // The state moves over 150 ms; the colours themselves follow the theme.
        id: track
        property real progress: control.checked ? 1 : 0
        Behavior on progress { NumberAnimation { duration: 150 } }
        color: AppTheme.mix(AppTheme.switchTrackOff, AppTheme.primary, track.progress)

        FocusRing {
            target: control
            shapeRadius: track.radius
            onActivated: control.toggle()
        }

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
