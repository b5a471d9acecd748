import QtQuick
import Tembrel.Ui

// A settings row with a switch. Moving the switch reports its new value; a tap elsewhere on the row reports
// the opposite of the current value. The caller stores the value and updates `value`.
SettingsRow {
    id: row

    property bool value: false
    signal toggled(bool value)

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: row.toggled(!row.value)
    }
    trailing: TemSwitch {
        objectName: "toggleSwitch"
        Accessible.name: row.title
        checked: row.value
        onToggled: {
            const wanted = checked
            checked = Qt.binding(() => row.value)
            row.toggled(wanted)
        }
    }
}
