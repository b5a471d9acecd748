import QtQuick
import QtQuick.Layouts
import Tembrel.Ui

// One tappable line of a bottom sheet: an optional icon, the text, and a check mark while `checked`.
Item {
    id: entry

    property string text
    property string glyph
    property bool checked: false
    signal tapped()

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.checkable: checked
    Accessible.checked: checked
    Accessible.onPressAction: entry.tapped()

    implicitWidth: 320
    implicitHeight: 52

    Rectangle {
        anchors.fill: parent
        color: AppTheme.palette.primaryText
        opacity: area.pressed ? 0.08 : (area.containsMouse ? 0.03 : 0)
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 16
        TemIcon {
            visible: entry.glyph.length > 0
            icon: entry.glyph
            size: 22
            color: AppTheme.secondaryText
        }
        TemText {
            Accessible.ignored: true
            text: entry.text
            textStyle: TembrelText.BodyLg
            color: AppTheme.palette.primaryText
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        TemIcon {
            visible: entry.checked
            icon: Icons.check
            size: 22
            color: AppTheme.palette.accent
        }
    }
    FocusRing {
        inset: true
        onActivated: entry.tapped()
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: entry.tapped()
    }
}
