import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tembrel.Ui

// A whole-number slider row: the title with the shown value, and a slider with one stop per whole number.
// Every stop passed while dragging is reported.
Item {
    id: row

    property string title
    property int value: 0
    property int minimum: 0
    property int maximum: 10
    signal moved(int value)

    readonly property int shownValue: Math.max(minimum, Math.min(maximum, value))

    implicitWidth: 360
    implicitHeight: column.implicitHeight + 28

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 12
        anchors.bottomMargin: 16
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            TemText {
                // The slider carries the title.
                Accessible.ignored: true
                text: row.title
                textStyle: TembrelText.BodyMd
                weight: Font.Medium
                color: AppTheme.palette.primaryText
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            TemText {
                objectName: "sliderValue"
                text: String(row.shownValue)
                textStyle: TembrelText.LabelMd
                weight: Font.Bold
                color: AppTheme.palette.accent
            }
        }
        TemSlider {
            id: slider
            objectName: "slider"
            Accessible.name: row.title
            from: row.minimum
            to: row.maximum
            stepSize: 1
            snapMode: Slider.SnapAlways
            value: row.shownValue
            Layout.fillWidth: true
            Layout.leftMargin: -9
            Layout.rightMargin: -9
            // Every whole stop between the shown value and the thumb is reported in order, also when one move of
            // the pointer jumps over several.
            onMoved: {
                const stop = Math.round(value)
                const from = row.shownValue
                value = Qt.binding(() => row.shownValue)
                const step = stop > from ? 1 : -1
                for (let at = from; at !== stop;) {
                    at += step
                    row.moved(at)
                }
            }
        }
    }
}
