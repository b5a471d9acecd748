import QtQuick
import Tembrel.Ui
import Tembrel.Features.Home

// Shown while no peer is listed: the radar behind a network icon, a title and a hint. The radar runs only while
// the hint is shown; `animated` false holds it at `frozenT`.
Rectangle {
    id: hint

    property bool animated: true
    property real frozenT: 0

    implicitHeight: content.implicitHeight + 48
    radius: 16
    color: AppTheme.palette.hintFill
    border.width: 1
    border.color: AppTheme.border

    Column {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 24
        spacing: 10

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            height: 80
            RadarPulsePainter {
                id: radar
                objectName: "radar"
                anchors.fill: parent
                accent: AppTheme.palette.accent
                dark: AppTheme.dark
                t: hint.animated ? pulse.value : hint.frozenT
                QtObject {
                    id: pulse
                    property real value: 0
                    property NumberAnimation loop: NumberAnimation {
                        target: pulse
                        property: "value"
                        from: 0
                        to: 1
                        duration: 3000
                        loops: Animation.Infinite
                        running: hint.animated && hint.visible
                    }
                }
            }
            TemIcon {
                anchors.centerIn: parent
                icon: Icons.hub
                size: 48
                color: AppTheme.palette.accent
            }
        }
        TemText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Tr.home.empty_title
            textStyle: TembrelText.BodyLg
            weight: Font.DemiBold
            color: AppTheme.palette.primaryText
            wrapMode: Text.Wrap
        }
        TemText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Tr.home.empty_subtitle
            textStyle: TembrelText.BodyMd
            color: AppTheme.secondaryText
            wrapMode: Text.Wrap
        }
    }
}
