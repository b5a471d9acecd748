pragma ComponentBehavior: Bound
import QtQuick
import Tembrel.Ui

// The colour tag row: six swatches; the selected one has a ring and a glow in its own colour.
SettingsRow {
    id: row

    property var colors: ["#0686D4", "#10B981", "#F59E0B", "#EF4444", "#8B5CF6", "#EC4899"]
    property int selectedIndex: 0
    signal colorSelected(int index)

    title: Tr.settings.color_tag
    trailing: Row {
        spacing: 8
        Repeater {
            model: row.colors
            delegate: Item {
                id: swatch
                required property color modelData
                required property int index
                readonly property bool selected: index === row.selectedIndex
                objectName: "swatch" + index
                Accessible.role: Accessible.RadioButton
                Accessible.name: row.title + " " + (index + 1)
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.onPressAction: row.colorSelected(index)
                Accessible.onToggleAction: row.colorSelected(index)
                width: 22
                height: 22

                Rectangle {
                    visible: swatch.selected
                    anchors.centerIn: parent
                    width: 30
                    height: 30
                    radius: 15
                    color: AppTheme.withAlpha(swatch.modelData, 0.3)
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 11
                    color: swatch.modelData
                    border.width: swatch.selected ? 2 : 0
                    border.color: swatch.selected ? Qt.lighter(swatch.modelData, 1.0) : "transparent"
                    Rectangle {
                        visible: swatch.selected
                        anchors.fill: parent
                        anchors.margins: 2
                        radius: width / 2
                        color: "transparent"
                        border.width: 2
                        border.color: AppTheme.palette.card
                    }
                }
                FocusRing {
                    shapeRadius: 11
                    onActivated: row.colorSelected(swatch.index)
                }
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -4
                    cursorShape: Qt.PointingHandCursor
                    onClicked: row.colorSelected(swatch.index)
                }
            }
        }
    }
}
