pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tembrel.Ui

// The segmented choice: a rounded track holding one segment per label; the selected one is tinted. Stretched,
// every segment takes an equal share of the width.
Rectangle {
    id: control

    property var labels: []
    property int selectedIndex: -1
    property bool stretched: false
    signal segmentTapped(int index)

    implicitWidth: segments.implicitWidth + 8
    implicitHeight: segments.implicitHeight + 8
    radius: 8
    color: AppTheme.palette.segmentTrack

    RowLayout {
        id: segments
        anchors.fill: parent
        anchors.margins: 4
        spacing: 0
        Repeater {
            model: control.labels
            delegate: Rectangle {
                id: segment
                required property string modelData
                required property int index
                readonly property bool selected: index === control.selectedIndex

                objectName: "segment" + index
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.onPressAction: control.segmentTapped(index)
                Accessible.onToggleAction: control.segmentTapped(index)
                implicitWidth: label.implicitWidth + 24
                implicitHeight: label.implicitHeight + 12
                Layout.fillWidth: control.stretched
                Layout.preferredWidth: control.stretched ? 1 : implicitWidth
                Layout.fillHeight: true
                radius: 6
                property real selection: selected ? 1 : 0
                Behavior on selection { NumberAnimation { duration: 150 } }
                color: AppTheme.mix("transparent", AppTheme.palette.accentTint, segment.selection)

                Rectangle {
                    visible: segment.selected
                    z: -1
                    anchors.fill: parent
                    anchors.topMargin: 1
                    anchors.bottomMargin: -1
                    radius: parent.radius
                    color: Qt.rgba(0, 0, 0, 0.04)
                }
                TemText {
                    id: label
                    Accessible.ignored: true
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, segment.width - 8)
                    text: segment.modelData
                    textStyle: TembrelText.LabelSm
                    weight: Font.Bold
                    color: segment.selected ? AppTheme.palette.accent : AppTheme.secondaryText
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 8
                    horizontalAlignment: Text.AlignHCenter
                    maximumLineCount: 1
                }
                FocusRing {
                    inset: true
                    shapeRadius: segment.radius
                    onActivated: control.segmentTapped(segment.index)
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: control.segmentTapped(segment.index)
                }
            }
        }
    }
}
