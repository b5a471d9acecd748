import QtQuick
import QtQuick.Layouts
import Tembrel.Ui

// A settings line: title and optional subtitle on the left, an optional trailing view on the right.
Item {
    id: row

    property string title
    property string subtitle
    property Item trailing: null
    property real trailingMaxWidth: -1

    // The row reads as one text, its subtitle as the description; rows with a control leave that to the control.
    Accessible.role: Accessible.StaticText
    Accessible.name: title
    Accessible.description: subtitle

    implicitWidth: 360
    implicitHeight: Math.max(texts.implicitHeight, trailingSlot.implicitHeight) + 28

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12

        ColumnLayout {
            id: texts
            spacing: 4
            Layout.fillWidth: true
            TemText {
                Accessible.ignored: true
                text: row.title
                textStyle: TembrelText.BodyMd
                weight: Font.Medium
                color: AppTheme.palette.primaryText
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            TemText {
                Accessible.ignored: true
                visible: row.subtitle.length > 0
                text: row.subtitle
                textStyle: TembrelText.Mono
                size: 11
                color: AppTheme.secondaryText
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        Item {
            id: trailingSlot
            visible: row.trailing !== null
            implicitWidth: row.trailing ? (row.trailingMaxWidth > 0 ? Math.min(row.trailing.implicitWidth, row.trailingMaxWidth) : row.trailing.implicitWidth) : 0
            implicitHeight: row.trailing ? row.trailing.implicitHeight : 0
            Layout.preferredWidth: implicitWidth
            Layout.preferredHeight: implicitHeight
            Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
        }
    }

    onTrailingChanged: {
        if (trailing) {
            trailing.parent = trailingSlot
            trailing.anchors.fill = trailingSlot
        }
    }
    Component.onCompleted: trailingChanged()
}
