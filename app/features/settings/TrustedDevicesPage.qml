import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tembrel.Ui
import Tembrel.Features.Settings

// The trusted devices' page: one row per trusted device with its revoke button, or the empty state.
Rectangle {
    id: page

    required property TrustedDevicesViewModel viewModel
    readonly property TrustedDevicesScreenModel screen: viewModel.screen

    color: AppTheme.pageBackground

    function confirmRevoke(fingerprint, alias) {
        return Popups.open(revokeDialog, page, {screen: page.screen, fingerprint: fingerprint, alias: alias})
    }

    AppTopBar {
        id: bar
        z: 1
        width: parent.width
        title: Tr.trusted_devices.title
        // Qt 6.4 cannot make bound components (pragma ComponentBehavior: Bound) in a Loader or a list's header or
        // footer, so this file's components reach the page's ids through their context.
        // qmllint disable unqualified
        leading: Component {
            TemIconButton {
                objectName: "backButton"
                icon_: Icons.arrowBack
                tooltip: Tr.common.back
                onClicked: page.viewModel.back()
            }
        }
        // qmllint enable unqualified
    }

    ColumnLayout {
        objectName: "emptyState"
        visible: page.screen.empty
        anchors.centerIn: parent
        width: Math.min(400, parent.width - 48)
        spacing: 12
        TemIcon {
            icon: Icons.verified
            size: 64
            color: AppTheme.palette.mutedText
            Layout.alignment: Qt.AlignHCenter
        }
        TemText {
            text: Tr.trusted_devices.empty_title
            textStyle: TembrelText.TitleMd
            color: AppTheme.palette.primaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        TemText {
            text: Tr.trusted_devices.empty_body
            textStyle: TembrelText.BodyMd
            color: AppTheme.secondaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    ListView {
        id: list
        objectName: "trustedList"
        visible: !page.screen.empty
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: 16
        width: Math.min(800, parent.width - 32)
        spacing: 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: page.screen.devices
        ScrollBar.vertical: TemScrollBar {}

        // qmllint disable unqualified
        delegate: Rectangle {
            id: row
            required property string name
            required property string alias
            required property string deviceModel
            required property int iconCodePoint
            required property string shortFingerprint
            required property string age
            required property string fingerprint

            objectName: "trustedRow"
            width: list.width
            implicitHeight: content.implicitHeight + 32
            radius: 12
            color: AppTheme.palette.card
            border.width: 1
            border.color: AppTheme.border

            RowLayout {
                id: content
                anchors.fill: parent
                anchors.margins: 16
                spacing: 14
                Rectangle {
                    implicitWidth: 44
                    implicitHeight: 44
                    radius: 22
                    color: AppTheme.palette.accentTint
                    Layout.alignment: Qt.AlignTop
                    TemIcon {
                        anchors.centerIn: parent
                        icon: String.fromCodePoint(row.iconCodePoint)
                        size: 22
                        color: AppTheme.palette.accent
                    }
                }
                ColumnLayout {
                    spacing: 4
                    Layout.fillWidth: true
                    TemText {
                        text: row.name
                        textStyle: TembrelText.BodyLg
                        weight: Font.DemiBold
                        color: AppTheme.palette.primaryText
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    TemText {
                        visible: row.deviceModel.length > 0
                        text: row.deviceModel
                        textStyle: TembrelText.Mono
                        size: 12
                        color: AppTheme.secondaryText
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    RowLayout {
                        spacing: 4
                        Layout.fillWidth: true
                        TemIcon {
                            icon: Icons.fingerprint
                            size: 14
                            color: AppTheme.palette.mutedText
                        }
                        TemText {
                            text: row.shortFingerprint
                            textStyle: TembrelText.Mono
                            size: 11
                            color: AppTheme.palette.mutedText
                        }
                        Item { implicitWidth: 8 }
                        TemIcon {
                            icon: Icons.schedule
                            size: 14
                            color: AppTheme.palette.mutedText
                        }
                        TemText {
                            text: row.age
                            textStyle: TembrelText.BodySm
                            color: AppTheme.palette.mutedText
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                    }
                }
                TemIconButton {
                    objectName: "revokeButton"
                    icon_: Icons.deleteIcon
                    color: AppTheme.palette.error
                    tooltip: Tr.trusted_devices.revoke_tooltip
                    // One per row: it says whose trust it revokes.
                    Accessible.name: tooltip + ": " + row.name
                    Layout.alignment: Qt.AlignVCenter
                    onClicked: page.confirmRevoke(row.fingerprint, row.alias)
                }
            }
        }
        // qmllint enable unqualified
    }

    Component {
        id: revokeDialog
        TemDialog {
            id: dialog
            objectName: "revokeDialog"
            property TrustedDevicesScreenModel screen
            property string fingerprint
            property string alias
            title: Tr.trusted_devices.revoke_dialog_title
            contentItem: ColumnLayout {
                spacing: 12
                TemText {
                    text: dialog.title
                    textStyle: TembrelText.TitleMd
                    color: AppTheme.palette.primaryText
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                TemText {
                    text: Tr.format(Tr.trusted_devices.revoke_dialog_body, {alias: dialog.alias})
                    textStyle: TembrelText.BodyMd
                    color: AppTheme.secondaryText
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                RowLayout {
                    spacing: 8
                    Layout.topMargin: 12
                    Item { Layout.fillWidth: true }
                    TemButton {
                        kind: TemButton.Flat
                        text: Tr.common.cancel
                        onClicked: dialog.close()
                    }
                    TemButton {
                        objectName: "revokeConfirm"
                        text: Tr.trusted_devices.revoke
                        accent: AppTheme.palette.error
                        onClicked: {
                            dialog.close()
                            dialog.screen.revoke(dialog.fingerprint, dialog.alias)
                        }
                    }
                }
            }
        }
    }
}
