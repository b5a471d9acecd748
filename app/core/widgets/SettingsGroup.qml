pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tembrel.Ui

// A titled card of settings rows, with an inset divider between neighbouring rows.
ColumnLayout {
    id: group

    property string title
    default property list<Item> rows

    spacing: 8

    TemText {
        text: group.title.toUpperCase()
        textStyle: TembrelText.LabelSm
        weight: Font.Bold
        letterSpacing: 1.5
        color: AppTheme.dark ? "#6B7280" : "#74777D"
        Layout.leftMargin: 4
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: column.implicitHeight + 2
        radius: 12
        color: AppTheme.palette.card
        border.width: 1
        border.color: AppTheme.palette.border
        clip: true

        Column {
            id: column
            x: 1
            y: 1
            width: parent.width - 2
            Repeater {
                model: group.rows.length
                delegate: Column {
                    id: slot
                    required property int index
                    width: column.width
                    Rectangle {
                        objectName: "divider"
                        visible: slot.index > 0
                        x: 16
                        width: parent.width - 32
                        height: 1
                        color: AppTheme.palette.border
                    }
                    Item {
                        width: parent.width
                        height: row.implicitHeight
                        readonly property Item row: group.rows[slot.index]
                        Component.onCompleted: {
                            row.parent = this
                            row.width = Qt.binding(() => width)
                        }
                    }
                }
            }
        }
    }
}
