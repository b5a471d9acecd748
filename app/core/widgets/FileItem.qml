import QtQuick
import QtQuick.Layouts
import Tembrel.Ui

// One file of a list: the kind's icon in a rounded tile, the name above its subtitle, and a close button only
// when the caller can remove the file.
Rectangle {
    id: item

    property string name
    property string subtitle
    property int kind: WidgetSupport.fileKindFromName(name)
    property bool removable: false
    signal removeRequested()

    implicitWidth: 360
    implicitHeight: row.implicitHeight + 32
    radius: 12
    color: AppTheme.palette.rowTint

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Rectangle {
            implicitWidth: 40
            implicitHeight: 40
            radius: 10
            color: AppTheme.palette.accentTint
            TemIcon {
                anchors.centerIn: parent
                size: 22
                color: AppTheme.palette.accent
                icon: item.kind === FileItemKind.Image ? Icons.image
                    : item.kind === FileItemKind.Video ? Icons.video
                    : item.kind === FileItemKind.Audio ? Icons.audioFile
                    : Icons.document
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            TemText {
                text: item.name
                textStyle: TembrelText.Mono
                size: 14
                weight: Font.Medium
                color: AppTheme.palette.primaryText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            TemText {
                visible: text.length > 0
                text: item.subtitle
                textStyle: TembrelText.Mono
                size: 12
                weight: Font.Normal
                color: AppTheme.secondaryText
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
        }
        Item {
            objectName: "removeButton"
            visible: item.removable
            implicitWidth: 32
            implicitHeight: 32
            // Repeated on every row: it says which file it removes.
            Accessible.role: Accessible.Button
            Accessible.name: Tr.common.delete + ": " + item.name
            Accessible.onPressAction: item.removeRequested()
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: removeArea.containsMouse ? AppTheme.withAlpha(AppTheme.palette.mutedText, 0.15) : "transparent"
            }
            TemIcon {
                anchors.centerIn: parent
                icon: Icons.close
                size: 20
                color: AppTheme.palette.mutedText
            }
            FocusRing {
                shapeRadius: 16
                onActivated: item.removeRequested()
            }
            MouseArea {
                id: removeArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: item.removeRequested()
            }
        }
    }
}
