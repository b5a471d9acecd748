import QtQuick
import QtQuick.Layouts
import Tembrel.Ui

// The card of a discovered device: avatar, name with an optional trusted badge, subtitle and a last-seen line,
// and a chevron. Names come from peers and are shown as plain text.
Rectangle {
    id: card

    property string name
    property string subtitle
    property int deviceType: DeviceType.Desktop
    property bool trusted: false
    property var imageData: undefined
    property string emoji
    property string colorTag
    signal tapped()
    signal longPressed()

    // One button for a screen reader: the name, then what the card says about the device.
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.description: [trusted ? Tr.home.trusted : "", emoji, subtitle, Tr.home.last_seen_now]
                            .filter(part => part.length > 0).join(", ")
    Accessible.onPressAction: card.tapped()

    implicitWidth: 360
    implicitHeight: row.implicitHeight + 32
    radius: 12
    color: area.pressed ? AppTheme.mix(AppTheme.palette.card, AppTheme.palette.accent, 0.08)
                        : area.containsMouse ? AppTheme.mix(AppTheme.palette.card, AppTheme.palette.accent, 0.04)
                                             : AppTheme.palette.card
    border.width: 1
    border.color: AppTheme.border

    // Light themes only: a faint shadow under the card.
    Rectangle {
        visible: !AppTheme.dark
        z: -1
        anchors.fill: parent
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        radius: parent.radius
        color: Qt.rgba(0, 0, 0, 0.04)
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 16
        spacing: 14

        DeviceAvatar {
            // The card's description says the emoji.
            speaksEmoji: false
            size: 56
            deviceType: card.deviceType
            imageData: card.imageData
            emoji: card.emoji
            colorTag: card.colorTag
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            // The name, cut to leave room for the badge that follows it.
            Item {
                Layout.fillWidth: true
                implicitHeight: nameText.implicitHeight
                TemText {
                    Accessible.ignored: true
                    id: nameText
                    objectName: "deviceName"
                    width: Math.min(implicitWidth, parent.width - (badge.visible ? badge.width + 8 : 0))
                    text: card.name
                    textStyle: TembrelText.TitleMd
                    color: AppTheme.palette.primaryText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Rectangle {
                    id: badge
                    visible: card.trusted
                    x: nameText.width + 8
                    anchors.verticalCenter: nameText.verticalCenter
                    width: badgeText.implicitWidth + 16
                    height: badgeText.implicitHeight + 6
                    radius: height / 2
                    color: AppTheme.palette.accentTint
                    TemText {
                        Accessible.ignored: true
                        id: badgeText
                        anchors.centerIn: parent
                        text: Tr.home.trusted.toUpperCase()
                        textStyle: TembrelText.LabelSm
                        size: 10
                        weight: Font.Bold
                        color: AppTheme.palette.accent
                    }
                }
            }
            TemText {
                Accessible.ignored: true
                text: card.subtitle
                textStyle: TembrelText.LabelMd
                color: AppTheme.secondaryText
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            Row {
                spacing: 4
                Layout.topMargin: 2
                TemIcon {
                    icon: Icons.schedule
                    size: 13
                    color: AppTheme.palette.mutedText
                    anchors.verticalCenter: parent.verticalCenter
                }
                TemText {
                    Accessible.ignored: true
                    text: Tr.home.last_seen_now
                    textStyle: TembrelText.Mono
                    size: 11
                    color: AppTheme.palette.mutedText
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        TemIcon {
            icon: Icons.chevronRight
            size: 22
            color: AppTheme.palette.mutedText
        }
    }

    FocusRing {
        shapeRadius: card.radius
        onActivated: card.tapped()
        onMenuRequested: card.longPressed()
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: card.tapped()
        onPressAndHold: card.longPressed()
    }
}
