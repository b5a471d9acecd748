import QtQuick
import Tembrel.Ui

// A square choice: an icon in a circle, a title and an optional subtitle, centred in a bordered card.
Rectangle {
    id: card

    property string icon
    property string title
    property string subtitle
    signal tapped()

    // One button for a screen reader: its title, then its subtitle.
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.onPressAction: card.tapped()

    implicitWidth: 150
    implicitHeight: 150
    radius: 12
    color: area.pressed ? AppTheme.withAlpha(AppTheme.palette.accent, 0.08)
                        : area.containsMouse ? AppTheme.withAlpha(AppTheme.palette.accent, 0.04)
                                             : "transparent"
    border.width: 1
    border.color: AppTheme.border

    Column {
        anchors.centerIn: parent
        width: parent.width - 24
        spacing: 0
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 48
            height: 48
            radius: 24
            color: AppTheme.palette.accentTint
            TemIcon {
                anchors.centerIn: parent
                icon: card.icon
                size: 24
                color: AppTheme.palette.accent
            }
        }
        Item { width: 1; height: 8 }
        TemText {
            Accessible.ignored: true
            width: parent.width
            text: card.title
            textStyle: TembrelText.LabelMd
            weight: Font.DemiBold
            letterSpacing: 1.2
            color: AppTheme.palette.primaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Item { width: 1; height: 2; visible: card.subtitle.length > 0 }
        TemText {
            Accessible.ignored: true
            objectName: "subtitle"
            visible: card.subtitle.length > 0
            width: parent.width
            text: card.subtitle
            textStyle: TembrelText.BodySm
            color: AppTheme.secondaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
    FocusRing {
        shapeRadius: card.radius
        onActivated: card.tapped()
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: card.tapped()
    }
}
