import QtQuick
import Tembrel.Ui

// The first slide's illustration: the devices it speaks of (a phone, a laptop, a desktop) in a faint accent circle.
Rectangle {
    id: art

    property real side: 280

    objectName: "devicesArt"
    width: side
    height: side
    radius: side / 2
    color: AppTheme.palette.accentTint

    // One device on a card-coloured disc in a circle of `area`: `at` is its centre as a fraction of it.
    component Device: Rectangle {
        id: device
        property string glyph
        property real area
        property real diameter
        property point at
        objectName: "artDevice"
        width: diameter
        height: diameter
        radius: diameter / 2
        x: device.area * device.at.x - device.diameter / 2
        y: device.area * device.at.y - device.diameter / 2
        color: AppTheme.card
        border.width: 1
        border.color: AppTheme.border
        TemIcon {
            anchors.centerIn: parent
            icon: device.glyph
            size: device.diameter * 0.5
            color: AppTheme.palette.accent
        }
    }

    Device { glyph: Icons.smartphone; area: art.side; diameter: art.side * 0.26; at: Qt.point(0.27, 0.62) }
    Device { glyph: Icons.desktop; area: art.side; diameter: art.side * 0.26; at: Qt.point(0.73, 0.62) }
    Device { glyph: Icons.laptop; area: art.side; diameter: art.side * 0.36; at: Qt.point(0.5, 0.36) }
}
