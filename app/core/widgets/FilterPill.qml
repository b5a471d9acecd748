import QtQuick
import Tembrel.Ui

// A fully rounded filter choice: the accent colour when selected, a bordered outline otherwise.
Rectangle {
    id: pill

    property string label
    property bool selected: false
    signal tapped()

    // One choice among its row for a screen reader; pressing or toggling it chooses it, as a tap does.
    Accessible.role: Accessible.RadioButton
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: pill.tapped()
    Accessible.onToggleAction: pill.tapped()

    implicitWidth: text.implicitWidth + 32
    implicitHeight: text.implicitHeight + 12
    radius: height / 2
    // The selection moves over 150 ms; the colours themselves follow the theme.
    property real selection: selected ? 1 : 0
    Behavior on selection { NumberAnimation { duration: 150 } }
    color: AppTheme.mix(AppTheme.palette.pillFill, AppTheme.palette.accent, pill.selection)
    border.width: selected ? 0 : 1
    border.color: AppTheme.border

    TemText {
        id: text
        Accessible.ignored: true
        anchors.centerIn: parent
        text: pill.label
        textStyle: TembrelText.LabelMd
        weight: pill.selected ? Font.DemiBold : Font.Medium
        color: AppTheme.mix(AppTheme.secondaryText, AppTheme.onPrimary, pill.selection)
    }
    FocusRing {
        shapeRadius: pill.radius
        onActivated: pill.tapped()
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: pill.tapped()
    }
}
