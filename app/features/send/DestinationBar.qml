import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tembrel.Ui
import Tembrel.Features.Send

// Under the selection: whom the selection goes to, and the send button.
Rectangle {
    id: bar

    required property SendViewModel viewModel
    readonly property SendDestinationsModel destinations: viewModel.destinations
    signal chooseRequested()

    implicitHeight: column.implicitHeight + 32
    color: AppTheme.pageBackground

    Rectangle {
        width: parent.width
        height: 1
        color: AppTheme.palette.divider
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Rectangle {
            id: tile
            objectName: "destinationTile"
            Layout.fillWidth: true
            implicitHeight: tileRow.implicitHeight + 24
            radius: 12
            color: tileArea.pressed && bar.destinations.barOpensPicker ? AppTheme.palette.accentTint : AppTheme.card
            border.width: 1
            border.color: AppTheme.border

            Accessible.role: bar.destinations.barOpensPicker ? Accessible.Button : Accessible.StaticText
            Accessible.name: bar.destinations.barCaps + ": " + bar.destinations.barMainLine
            Accessible.description: bar.destinations.singlePeer && bar.destinations.peerAvatar.emoji !== undefined
                                    ? bar.destinations.peerAvatar.emoji : ""
            Accessible.onPressAction: if (bar.destinations.barOpensPicker) bar.chooseRequested()

            RowLayout {
                id: tileRow
                anchors.fill: parent
                anchors.margins: 12
                spacing: 12

                DeviceAvatar {
                    visible: bar.destinations.singlePeer
                    speaksEmoji: false
                    size: 40
                    deviceType: bar.destinations.peerAvatar.deviceType !== undefined ? bar.destinations.peerAvatar.deviceType : DeviceType.Laptop
                    emoji: bar.destinations.peerAvatar.emoji !== undefined ? bar.destinations.peerAvatar.emoji : ""
                    colorTag: bar.destinations.peerAvatar.colorTag !== undefined ? bar.destinations.peerAvatar.colorTag : ""
                    imageData: bar.destinations.peerAvatar.imageData
                }
                Rectangle {
                    visible: !bar.destinations.singlePeer
                    implicitWidth: 40
                    implicitHeight: 40
                    radius: 20
                    color: AppTheme.palette.accent
                    TemIcon {
                        anchors.centerIn: parent
                        icon: Icons.person
                        size: 22
                        color: AppTheme.onPrimary
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    TemText {
                        objectName: "barCaps"
                        Accessible.ignored: true
                        text: bar.destinations.barCaps.toUpperCase()
                        textStyle: TembrelText.LabelCaps
                        color: AppTheme.secondaryText
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    TemText {
                        objectName: "barMainLine"
                        Accessible.ignored: true
                        text: bar.destinations.barMainLine
                        textStyle: TembrelText.TitleMd
                        color: AppTheme.palette.primaryText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Layout.fillWidth: true
                    }
                }
                TemIcon {
                    objectName: "barChevron"
                    visible: bar.destinations.barOpensPicker
                    icon: Icons.chevronRight
                    size: 24
                    color: AppTheme.palette.mutedText
                }
            }
            FocusRing {
                active: bar.destinations.barOpensPicker
                shapeRadius: tile.radius
                onActivated: bar.chooseRequested()
            }
            MouseArea {
                id: tileArea
                anchors.fill: parent
                enabled: bar.destinations.barOpensPicker
                cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: bar.chooseRequested()
            }
        }

        TemButton {
            id: sendButton
            objectName: "sendButton"
            Layout.fillWidth: true
            implicitHeight: 52
            text: bar.destinations.sendLabel
            iconGlyph: bar.destinations.sending ? "" : Icons.send
            enabled: bar.destinations.canSend
            opacity: enabled || bar.destinations.sending ? 1 : 0.5
            onClicked: bar.viewModel.send()

            // The small progress indicator in place of the send icon.
            TemIcon {
                objectName: "sendingIndicator"
                visible: bar.destinations.sending
                icon: Icons.progress
                size: 18
                color: sendButton.foreground
                anchors.verticalCenter: parent.verticalCenter
                x: (parent.width - parent.contentItem.implicitWidth) / 2 - width - 8
                RotationAnimation on rotation {
                    running: bar.destinations.sending
                    from: 0
                    to: 360
                    duration: 900
                    loops: Animation.Infinite
                }
            }
        }
    }
}
