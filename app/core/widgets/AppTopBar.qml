import QtQuick
import QtQuick.Layouts
import Tembrel.Ui

// The top bar: 64 points high on the page background with a thin bottom border. Centred layout: the word mark in
// the middle of the space before the actions; otherwise the leading button (or a smaller word mark), then the
// title aligned to the end of the remaining space, then the actions.
Rectangle {
    id: bar

    property Component leading: null
    property string title
    property alias actions: actionRow.children
    property bool showWordmark: false
    property bool centered: false
    property real topInset: 0

    readonly property bool centredLayout: centered && leading === null

    implicitHeight: 64 + topInset
    implicitWidth: 360
    color: AppTheme.pageBackground

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: AppTheme.palette.divider
    }

    RowLayout {
        anchors.fill: parent
        anchors.topMargin: bar.topInset
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 0

        Loader {
            active: bar.leading !== null
            visible: active
            sourceComponent: bar.leading
            Layout.alignment: Qt.AlignVCenter
        }
        TembrelWordmark {
            visible: bar.showWordmark && bar.leading === null
            scale_: bar.centredLayout ? 1.0 : 0.7
            Layout.fillWidth: bar.centredLayout
            horizontalAlignment: Text.AlignHCenter
            Layout.alignment: Qt.AlignVCenter
        }
        TemText {
            visible: !bar.centredLayout
            text: bar.title
            textStyle: TembrelText.TitleMd
            color: AppTheme.palette.primaryText
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignRight
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: bar.leading === null && bar.actions.length > 0 ? 16 : 0
            Layout.alignment: Qt.AlignVCenter
        }
        Row {
            id: actionRow
            spacing: 4
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
