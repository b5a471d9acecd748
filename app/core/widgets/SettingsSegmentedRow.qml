import QtQuick
import QtQuick.Layouts
import Tembrel.Ui

// A settings row with a segmented choice. When the labels do not fit beside the title (their width plus 152
// exceeds the row's width), the control moves under the title at full width.
Item {
    id: row

    property string title
    property var labels: []
    property int selectedIndex: -1
    signal selected(int index)

    // 8 for the track plus each label's width and 24 of padding, measured in the segment's own style.
    readonly property real neededWidth: {
        const font = TembrelText.font(TembrelText.LabelSm, Font.Bold)
        let total = 8
        for (let i = 0; i < labels.length; ++i)
            total += WidgetSupport.textWidth(font, labels[i]) + 24
        return total
    }
    readonly property bool stacked: !(width > 0) || neededWidth + 120 + 32 > width

    implicitWidth: 360
    implicitHeight: stacked ? stackedColumn.implicitHeight + 28 : inline.implicitHeight

    SettingsRow {
        id: inline
        visible: !row.stacked
        width: parent.width
        title: row.title
        trailing: SegmentedControl {
            objectName: "inlineControl"
            labels: row.labels
            selectedIndex: row.selectedIndex
            onSegmentTapped: (index) => row.selected(index)
        }
    }

    ColumnLayout {
        id: stackedColumn
        visible: row.stacked
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 14
        anchors.bottomMargin: 14
        spacing: 10
        TemText {
            text: row.title
            textStyle: TembrelText.BodyMd
            weight: Font.Medium
            color: AppTheme.palette.primaryText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        SegmentedControl {
            objectName: "stackedControl"
            labels: row.labels
            selectedIndex: row.selectedIndex
            stretched: true
            Layout.fillWidth: true
            onSegmentTapped: (index) => row.selected(index)
        }
    }
}
