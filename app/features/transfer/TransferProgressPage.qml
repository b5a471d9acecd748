import QtQuick
import QtQuick.Layouts
import Tembrel.Ui
import Tembrel.Features.Transfer

// The transfer progress sheet: the latest inbound progress, sliding up over a blurred placeholder.
Item {
    id: page

    required property TransferProgressViewModel viewModel

    // A faded drawing of a page, only there to be blurred behind the sheet.
    Rectangle {
        id: placeholder
        anchors.fill: parent
        color: AppTheme.pageBackground
        Column {
            anchors.fill: parent
            anchors.margins: 24
            spacing: 16
            Repeater {
                model: 5
                Rectangle {
                    required property int index
                    width: parent.width * (index % 2 === 0 ? 1 : 0.8)
                    height: 72
                    radius: 12
                    color: AppTheme.palette.card
                    border.width: 1
                    border.color: AppTheme.border
                    Rectangle {
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40
                        height: 40
                        radius: 20
                        color: AppTheme.palette.accentTint
                    }
                    Rectangle {
                        x: 72
                        y: 22
                        width: parent.width * 0.45
                        height: 10
                        radius: 5
                        color: AppTheme.border
                    }
                    Rectangle {
                        x: 72
                        y: 42
                        width: parent.width * 0.3
                        height: 8
                        radius: 4
                        color: AppTheme.border
                    }
                }
            }
        }
    }
    BackdropBlur {
        id: backdrop
        anchors.fill: parent
        source: placeholder
        sigma: 12
        opacity: 0.85
        Connections {
            target: AppTheme
            function onChanged() { backdrop.refresh() }
        }
    }
    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: 0.2
    }

    Rectangle {
        id: sheet
        objectName: "progressSheet"
        width: Math.min(parent.width, 672)
        height: sheetContent.implicitHeight + 48
        anchors.horizontalCenter: parent.horizontalCenter
        y: page.height - height * slide.progress
        radius: 24
        color: AppTheme.palette.card

        QtObject {
            id: slide
            property real progress: 0
        }
        NumberAnimation {
            target: slide
            property: "progress"
            from: 0
            to: 1
            duration: 500
            easing.type: Easing.OutCubic
            running: true
        }
        // Square bottom corners: the sheet stands on the window's lower edge.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }

        ColumnLayout {
            id: sheetContent
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 24
            anchors.topMargin: 12
            spacing: 16

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 40
                implicitHeight: 4
                radius: 2
                color: AppTheme.border
            }
            RowLayout {
                spacing: 16
                DeviceAvatar {
                    size: 48
                    deviceType: DeviceType.Laptop
                }
                ColumnLayout {
                    spacing: 2
                    TemText {
                        text: Tr.transfer.sent_label
                        textStyle: TembrelText.LabelCaps
                        color: AppTheme.palette.mutedText
                    }
                    TemText {
                        text: Tr.transfer.in_progress
                        textStyle: TembrelText.TitleMd
                        color: AppTheme.palette.primaryText
                    }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: fileRow.implicitHeight + 24
                radius: 12
                color: AppTheme.palette.accentTint
                RowLayout {
                    id: fileRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 12
                    TemIcon {
                        icon: Icons.document
                        color: AppTheme.palette.accent
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        TemText {
                            objectName: "fileLabel"
                            Layout.fillWidth: true
                            text: page.viewModel.label
                            textStyle: TembrelText.LabelMd
                            weight: Font.DemiBold
                            color: AppTheme.palette.primaryText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        TemText {
                            text: page.viewModel.bytesText
                            textStyle: TembrelText.Mono
                            size: 12
                            color: AppTheme.secondaryText
                        }
                    }
                    TemIcon {
                        icon: Icons.sync
                        color: AppTheme.palette.accent
                        RotationAnimator on rotation {
                            from: 0
                            to: 360
                            duration: 3000
                            loops: Animation.Infinite
                        }
                    }
                }
            }
            TemProgressBar {
                Layout.fillWidth: true
                implicitHeight: 16
                value: page.viewModel.progress
                active: page.viewModel.active
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: [
                        { icon: Icons.document, text: page.viewModel.bytesText, bold: false },
                        { icon: Icons.transfers, text: page.viewModel.speedText, bold: false },
                        { icon: Icons.schedule, text: Tr.format(Tr.transfer.eta, { time: page.viewModel.etaText }),
                          bold: true }
                    ]
                    RowLayout {
                        required property var modelData
                        // Three equal columns.
                        Layout.preferredWidth: 1
                        Layout.fillWidth: true
                        spacing: 4
                        TemIcon {
                            icon: parent.modelData.icon
                            size: 16
                            color: parent.modelData.bold ? AppTheme.palette.accent : AppTheme.palette.mutedText
                        }
                        TemText {
                            Layout.fillWidth: true
                            text: parent.modelData.text
                            textStyle: TembrelText.Mono
                            size: 12
                            weight: parent.modelData.bold ? Font.Bold : -1
                            color: parent.modelData.bold ? AppTheme.palette.accent : AppTheme.secondaryText
                            elide: Text.ElideRight
                        }
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                TemButton {
                    objectName: "pauseButton"
                    Layout.fillWidth: true
                    kind: TemButton.Outlined
                    iconGlyph: page.viewModel.paused ? Icons.play : Icons.pause
                    text: page.viewModel.paused ? Tr.transfer.resume : Tr.transfer.pause
                    onClicked: page.viewModel.togglePause()
                }
                TemButton {
                    objectName: "cancelButton"
                    Layout.fillWidth: true
                    kind: TemButton.Filled
                    accent: AppTheme.palette.error
                    iconGlyph: Icons.close
                    text: Tr.transfer.cancel
                    onClicked: page.viewModel.cancel()
                }
            }
        }
    }
}
