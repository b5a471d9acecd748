import QtQuick
import QtQuick.Controls.Basic
import Tembrel.Ui

// A slider with a 4-point track, the primary colour for the active part and the thumb (radius 9).
Slider {
    id: control

    // The range as a screen reader asks for it.
    readonly property real minimumValue: from
    readonly property real maximumValue: to

    implicitHeight: 28
    padding: 9

    background: Item {
        x: control.leftPadding
        y: control.topPadding + control.availableHeight / 2 - height / 2
        width: control.availableWidth
        height: 4
        Rectangle {
            anchors.fill: parent
            radius: 2
            color: AppTheme.switchTrackOff
        }
        Rectangle {
            width: control.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: AppTheme.primary
        }
    }

    handle: Rectangle {
        x: control.leftPadding + control.visualPosition * control.availableWidth - width / 2
        y: control.topPadding + control.availableHeight / 2 - height / 2
        width: 18
        height: 18
        radius: 9
        color: AppTheme.primary
        // The arrows move the thumb; Space and Enter mean nothing to a slider.
        FocusRing {
            target: control
            shapeRadius: 9
            pressKeys: false
        }
        Rectangle {
            anchors.centerIn: parent
            width: 40
            height: 40
            radius: 20
            z: -1
            color: AppTheme.withAlpha(AppTheme.primary, 0.12)
            visible: control.pressed || control.hovered
        }
    }
}
