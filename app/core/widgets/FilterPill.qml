import QtQuick
import Tembrel.Ui

// A fully rounded filter choice: the accent colour when selected, a bordered outline otherwise.
Rectangle {
    id: pill

    property string label
    property bool selected: false
    signal tapped()

    implicitWidth: text.implicitWidth + 32
    implicitHeight: text.implicitHeight + 12
    radius: height / 2
    color: selected ? AppTheme.palette.accent : (AppTheme.dark ? AppTheme.palette.card : "transparent")
    border.width: selected ? 0 : 1
    border.color: AppTheme.palette.border
    Behavior on color { ColorAnimation { duration: 150 } }

    TemText {
        id: text
        anchors.centerIn: parent
        text: pill.label
        textStyle: TembrelText.LabelMd
        weight: pill.selected ? Font.DemiBold : Font.Medium
        color: pill.selected ? (AppTheme.dark ? AppTheme.pageBackground : "white") : AppTheme.palette.secondaryText
        Behavior on color { ColorAnimation { duration: 150 } }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: pill.tapped()
    }
}
