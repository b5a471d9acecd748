import QtQuick
import Tembrel.Ui

// A settings row with a switch. Moving the switch reports its new value; a tap elsewhere on the row reports
// the opposite of the current value. The caller stores the value and updates `value`.
SettingsRow {
    id: row

    property bool value: false
    signal toggled(bool value)

    // The switch is the row for a screen reader: it carries the title and the subtitle.
    Accessible.ignored: true

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: row.toggled(!row.value)
    }
    trailing: TemSwitch {
        objectName: "toggleSwitch"
        Accessible.name: row.title
        Accessible.description: row.subtitle
        checked: row.value
        // However the switch moved (pointer, keyboard, a screen reader's toggle action), the row reports the
        // state it shows, and the switch goes back to showing the stored value.
        onCheckedChanged: {
            if (checked === row.value)
                return
            const wanted = checked
            checked = Qt.binding(() => row.value)
            row.toggled(wanted)
        }
    }
}
