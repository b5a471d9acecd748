import QtQuick
import Tembrel.Ui

// A device's round avatar: its picture, else its emoji, else the icon of its type, on a tint of its colour tag
// (22 %) or the accent tint.
Item {
    id: avatar

    property int deviceType: DeviceType.Desktop
    property real size: 56
    property real iconSize: -1
    property var imageData: undefined
    property string emoji
    property string colorTag
    // The emoji is a text of its own in the tree, unless what holds the avatar says it already.
    property bool speaksEmoji: true

    readonly property var tagColor: WidgetSupport.tagColor(colorTag)
    readonly property color foreground: tagColor !== undefined ? tagColor : AppTheme.palette.accent
    readonly property real glyphSize: iconSize > 0 ? iconSize : size * 0.55
    readonly property bool showsImage: picture.decoded
    readonly property bool showsEmoji: !showsImage && emoji.trim().length > 0

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: avatar.tagColor !== undefined
               ? AppTheme.withAlpha(avatar.tagColor, 0.22)
               : AppTheme.palette.accentTint
    }
    AvatarImageItem {
        id: picture
        anchors.fill: parent
        imageData: avatar.imageData !== undefined && avatar.imageData !== null ? avatar.imageData : ""
        visible: decoded
    }
    Text {
        visible: avatar.showsEmoji
        anchors.centerIn: parent
        text: avatar.emoji.trim()
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: !avatar.speaksEmoji
        font.family: TembrelText.emojiFamily
        font.pixelSize: avatar.glyphSize * 0.82
    }
    TemIcon {
        objectName: "avatarIcon"
        visible: !avatar.showsImage && !avatar.showsEmoji
        anchors.centerIn: parent
        size: avatar.glyphSize
        color: avatar.foreground
        icon: [Icons.smartphone, Icons.laptop, Icons.desktop, Icons.tablet, Icons.screen][avatar.deviceType] || Icons.desktop
    }
}
