import QtQuick
import Tembrel.Ui

// A tappable settings row with its value and a chevron; the value and chevron take at most 45 % of the
// window's width. Without a handler the row still answers a tap visually and changes nothing.
SettingsRow {
    id: row

    property string value
    signal tapped()

    Accessible.role: Accessible.Button
    Accessible.description: value
    Accessible.onPressAction: row.tapped()

    trailingMaxWidth: (Window.width > 0 ? Window.width : 800) * 0.45
    trailing: Row {
        spacing: 4
        TemText {
            objectName: "actionValue"
            Accessible.ignored: true
            width: Math.min(implicitWidth, row.trailingMaxWidth - 24)
            text: row.value
            textStyle: TembrelText.BodyMd
            color: AppTheme.secondaryText
            elide: Text.ElideRight
            maximumLineCount: 1
            anchors.verticalCenter: parent.verticalCenter
        }
        TemIcon {
            icon: Icons.chevronRight
            size: 20
            color: AppTheme.palette.mutedText
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Rectangle {
        anchors.fill: parent
        z: -1
        color: AppTheme.palette.primaryText
        opacity: area.pressed ? 0.08 : (area.containsMouse ? 0.03 : 0)
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }
    // The group's card clips its rows: the ring stays inside the row.
    FocusRing {
        inset: true
        onActivated: row.tapped()
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.tapped()
    }
}
