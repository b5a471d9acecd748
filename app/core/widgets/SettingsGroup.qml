pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tembrel.Ui

// A titled card of settings rows, with an inset divider between neighbouring rows. A row that is not visible
// takes no room and no divider.
ColumnLayout {
    id: group

    property string title
    default property list<Item> rows

    // The first visible row has no divider above it.
    readonly property int firstShown: {
        for (let i = 0; i < rows.length; ++i) {
            if (rows[i].visible)
                return i
        }
        return rows.length
    }

    spacing: 8

    TemText {
        text: group.title.toUpperCase()
        textStyle: TembrelText.LabelSm
        weight: Font.Bold
        letterSpacing: 1.5
        color: AppTheme.palette.groupLabel
        Layout.leftMargin: 4
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: column.implicitHeight + 2
        radius: 12
        color: AppTheme.palette.card
        border.width: 1
        border.color: AppTheme.border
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
                    readonly property Item row: group.rows[index]
                    width: column.width
                    Rectangle {
                        objectName: "divider"
                        visible: slot.index > group.firstShown && slot.row.visible
                        x: 16
                        width: parent.width - 32
                        height: 1
                        color: AppTheme.border
                    }
                    Item {
                        width: parent.width
                        height: slot.row.visible ? slot.row.implicitHeight : 0
                        Component.onCompleted: {
                            slot.row.parent = this
                            slot.row.width = Qt.binding(() => width)
                        }
                    }
                }
            }
        }
    }
}
