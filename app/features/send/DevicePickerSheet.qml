pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tembrel.Ui
import Tembrel.Features.Send

// The destination picker: the visible peers with check boxes, the local room when two or more are visible.
TemSheet {
    id: sheet

    required property DevicePickerModel model

    objectName: "devicePickerSheet"
    title: Tr.send.choose_destination_sheet_title

    Connections {
        target: sheet.model
        function onFinished() { sheet.close() }
    }

    contentItem: ColumnLayout {
        spacing: 8

        TemText {
            text: sheet.title
            textStyle: TembrelText.TitleMd
            color: AppTheme.palette.primaryText
            Layout.fillWidth: true
        }
        TemText {
            text: Tr.send.choose_destination_sheet_body
            textStyle: TembrelText.BodyMd
            color: AppTheme.secondaryText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.bottomMargin: 8
        }

        Rectangle {
            objectName: "localRoomEntry"
            visible: sheet.model.showLocalRoom
            Layout.fillWidth: true
            implicitHeight: 64
            radius: 12
            color: roomArea.pressed ? AppTheme.palette.accentTint : "transparent"
            Accessible.role: Accessible.Button
            Accessible.name: Tr.send.local_room_title
            Accessible.description: Tr.send.local_room_subtitle
            Accessible.onPressAction: sheet.model.selectLocalRoom()

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                spacing: 12
                Rectangle {
                    implicitWidth: 40
                    implicitHeight: 40
                    radius: 20
                    color: AppTheme.palette.accentTint
                    TemIcon { anchors.centerIn: parent; icon: Icons.group; size: 22; color: AppTheme.palette.accent }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    TemText {
                        Accessible.ignored: true
                        text: Tr.send.local_room_title
                        textStyle: TembrelText.TitleMd
                        color: AppTheme.palette.primaryText
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                    }
                    TemText {
                        Accessible.ignored: true
                        text: Tr.send.local_room_subtitle
                        textStyle: TembrelText.BodySm
                        color: AppTheme.secondaryText
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                    }
                }
                TemIcon {
                    objectName: "localRoomMark"
                    icon: sheet.model.localRoom ? Icons.check : Icons.chevronRight
                    size: 24
                    color: sheet.model.localRoom ? AppTheme.palette.accent : AppTheme.palette.mutedText
                }
            }
            FocusRing {
                inset: true
                shapeRadius: 12
                onActivated: sheet.model.selectLocalRoom()
            }
            MouseArea {
                id: roomArea
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: sheet.model.selectLocalRoom()
            }
        }
        Rectangle {
            visible: sheet.model.showLocalRoom
            Layout.fillWidth: true
            implicitHeight: 1
            color: AppTheme.border
        }

        TemText {
            visible: !sheet.model.hasPeers
            text: Tr.send.no_devices_in_sheet
            textStyle: TembrelText.BodyMd
            color: AppTheme.secondaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.bottomMargin: 16
        }

        ListView {
            id: peers
            objectName: "peerList"
            visible: sheet.model.hasPeers
            Layout.fillWidth: true
            implicitHeight: Math.min(contentHeight, 320)
            clip: true
            interactive: contentHeight > height
            ScrollBar.vertical: TemScrollBar {}
            ListTabOrder { view: peers }
            model: sheet.model.peers
            delegate: Rectangle {
                id: row
                required property string rowId
                required property string name
                required property string subtitle
                required property bool checked

                objectName: "peerRow"
                width: ListView.view.width
                height: 60
                radius: 12
                color: rowArea.pressed ? AppTheme.palette.accentTint : "transparent"
                Accessible.role: Accessible.CheckBox
                Accessible.name: row.name
                Accessible.description: row.subtitle
                Accessible.checkable: true
                Accessible.checked: row.checked
                Accessible.onPressAction: sheet.model.toggle(row.rowId)
                Accessible.onToggleAction: sheet.model.toggle(row.rowId)

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 12
                    Rectangle {
                        implicitWidth: 22
                        implicitHeight: 22
                        radius: 5
                        color: row.checked ? AppTheme.palette.accent : "transparent"
                        border.width: row.checked ? 0 : 2
                        border.color: AppTheme.secondaryText
                        TemIcon {
                            anchors.centerIn: parent
                            visible: row.checked
                            icon: Icons.check
                            size: 18
                            color: AppTheme.onPrimary
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        TemText {
                            Accessible.ignored: true
                            text: row.name
                            textStyle: TembrelText.TitleMd
                            color: AppTheme.palette.primaryText
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        TemText {
                            Accessible.ignored: true
                            visible: text.length > 0
                            text: row.subtitle
                            textStyle: TembrelText.BodySm
                            color: AppTheme.secondaryText
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                    }
                }
                FocusRing {
                    inset: true
                    shapeRadius: row.radius
                    onActivated: sheet.model.toggle(row.rowId)
                }
                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: sheet.model.toggle(row.rowId)
                }
            }
        }

        TemButton {
            objectName: "confirmDestinations"
            Layout.fillWidth: true
            Layout.topMargin: 8
            implicitHeight: 48
            iconGlyph: Icons.check
            text: sheet.model.confirmLabel
            enabled: sheet.model.canConfirm
            onClicked: sheet.model.confirm()
        }
    }
}
