import QtQuick
import QtQuick.Controls.Basic
import Tembrel.Ui

// The rescan button and the pill with the scan state. While the rescan holds, the button spins and is off.
Row {
    id: badge

    property string label
    property bool busy: false
    signal rescan()

    spacing: 6

    Item {
        width: 36
        height: 36
        anchors.verticalCenter: parent.verticalCenter
        TemIconButton {
            id: rescanButton
            objectName: "rescanButton"
            anchors.fill: parent
            visible: !badge.busy
            enabled: !badge.busy
            icon_: Icons.refresh
            tooltip: Tr.home.refresh
            color: AppTheme.palette.accent
            onClicked: badge.rescan()
        }
        BusyIndicator {
            objectName: "rescanBusy"
            anchors.centerIn: parent
            width: 14
            height: 14
            visible: badge.busy
            running: badge.busy
            Accessible.name: Tr.home.refresh
            contentItem: Item {
                RotationAnimator on rotation {
                    from: 0
                    to: 360
                    duration: 900
                    loops: Animation.Infinite
                    running: badge.busy
                }
                Canvas {
                    anchors.fill: parent
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.lineWidth = 2
                        ctx.strokeStyle = AppTheme.palette.accent
                        ctx.beginPath()
                        ctx.arc(width / 2, height / 2, width / 2 - 1, 0, Math.PI * 1.5)
                        ctx.stroke()
                    }
                }
            }
        }
    }

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        height: 26
        width: pillRow.implicitWidth + 20
        radius: height / 2
        color: AppTheme.palette.accentTint
        Row {
            id: pillRow
            anchors.centerIn: parent
            spacing: 6
            PulseDot {
                size: 6
                color: AppTheme.palette.accent
                anchors.verticalCenter: parent.verticalCenter
            }
            TemText {
                objectName: "badgeLabel"
                text: badge.label
                textStyle: TembrelText.LabelSm
                size: 10
                weight: Font.Bold
                letterSpacing: 1.5
                color: AppTheme.palette.accent
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
