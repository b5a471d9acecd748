import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tembrel.Ui
import Tembrel.Features.Settings

// The settings' page: five groups of rows, each over its own section of the view model, which holds every
// value and action; the dialogs and sheets are in their own files.
Rectangle {
    id: page

    required property SettingsViewModel viewModel
    readonly property SettingsAppearanceSection appearance: viewModel.appearance
    readonly property SettingsDeviceSection device: viewModel.device
    readonly property SettingsTransfersSection transfers: viewModel.transfers
    readonly property SettingsPrivacySection privacy: viewModel.privacy

    color: AppTheme.pageBackground

    function editAlias() {
        return page.viewModel.notices.askText(page, {
            title: Tr.settings.edit_alias_title,
            hint: Tr.settings.edit_alias_hint,
            initialValue: device.alias,
            selectAll: true,
            maxLength: 40,
            backgroundColor: AppTheme.palette.card
        }, (result) => {
            if (result !== undefined)
                device.submitAlias(result)
        })
    }

    function editPin() {
        return page.viewModel.notices.askText(page, {
            title: Tr.settings.set_pin_dialog,
            hint: Tr.settings.set_pin_hint,
            initialValue: transfers.pin,
            inputMethodHints: Qt.ImhDigitsOnly,
            obscureText: true,
            maxLength: 8
        }, (result) => {
            if (result !== undefined)
                transfers.submitPin(result)
        })
    }

    function confirmResetTls() {
        const dialog = Popups.open(resetTlsDialog, page) as ResetTlsDialog
        dialog.confirmed.connect(page.transfers.resetTlsIdentity)
        return dialog
    }

    function openAvatarSheet() {
        const sheet = Popups.open(avatarSheet, page, {device: page.device}) as AvatarSheet
        sheet.chooseFileRequested.connect(() => page.device.pickAvatar(page))
        sheet.emojiRequested.connect(() => Popups.open(emojiSheet, page, {device: page.device}))
        return sheet
    }

    AppTopBar {
        id: bar
        z: 1
        width: parent.width
        title: Tr.settings.title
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
        actions: [
            // The stored mode, not the theme shown: under "system" it offers dark.
            ThemeButton {
                dark: page.appearance.darkTheme
                onClicked: page.viewModel.toggleTheme()
            }
        ]
    }

    Flickable {
        id: flick
        objectName: "settingsList"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentHeight: content.implicitHeight + 24 + 120
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: TemScrollBar {}

        ColumnLayout {
            id: content
            y: 24
            x: Math.round((flick.width - width) / 2)
            width: Math.min(800, flick.width - 32)
            spacing: 24

            TemText {
                text: Tr.settings.title
                textStyle: TembrelText.HeadlineLgMobile
                weight: Font.Bold
                color: AppTheme.palette.primaryText
            }

            SettingsGroup {
                objectName: "appearanceGroup"
                title: Tr.settings.appearance
                Layout.fillWidth: true
                SettingsSegmentedRow {
                    objectName: "themeRow"
                    title: Tr.settings.theme
                    labels: [Tr.settings.theme_light, Tr.settings.theme_dark, Tr.settings.theme_system]
                    selectedIndex: page.appearance.themeIndex
                    onSelected: (index) => page.appearance.setThemeIndex(index)
                }
                SettingsToggleRow {
                    objectName: "amoledRow"
                    title: Tr.settings.theme_amoled
                    subtitle: Tr.settings.theme_amoled_hint
                    value: page.appearance.amoled
                    onToggled: (value) => page.appearance.setAmoled(value)
                }
                SettingsActionRow {
                    objectName: "languageRow"
                    title: Tr.settings.language
                    value: page.appearance.languageLabel
                    onTapped: Popups.open(languageSheet, page, {appearance: page.appearance})
                }
            }

            SettingsGroup {
                objectName: "deviceGroup"
                title: Tr.settings.my_device
                Layout.fillWidth: true
                SettingsRow {
                    visible: page.device.identityState === SettingsDeviceSection.Loading
                    title: Tr.settings.loading
                }
                SettingsRow {
                    visible: page.device.identityState === SettingsDeviceSection.Error
                    title: Tr.settings.error_loading
                }
                SettingsActionRow {
                    objectName: "aliasRow"
                    visible: page.device.identityState === SettingsDeviceSection.Loaded
                    title: Tr.settings.device_alias
                    value: page.device.alias
                    onTapped: page.editAlias()
                }
                SettingsRow {
                    objectName: "avatarRow"
                    visible: page.device.identityState === SettingsDeviceSection.Loaded
                    title: Tr.settings.avatar
                    signal tapped()
                    onTapped: page.openAvatarSheet()
                    Accessible.role: Accessible.Button
                    Accessible.description: page.device.hasAvatar ? "" : page.device.emoji
                    Accessible.onPressAction: tapped()
                    trailing: Row {
                        spacing: 8
                        DeviceAvatar {
                            speaksEmoji: false
                            deviceType: DeviceType.Laptop
                            size: 34
                            iconSize: 18
                            imageData: page.device.avatarBytes
                            emoji: page.device.emoji
                            colorTag: page.device.hasAvatar ? "" : page.device.colorTag
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        TemIcon {
                            icon: Icons.chevronRight
                            size: 20
                            color: AppTheme.palette.mutedText
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    FocusRing {
                        inset: true
                        onActivated: parent.tapped()
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: parent.tapped()
                    }
                    DropArea {
                        anchors.fill: parent
                        keys: ["text/uri-list"]
                        onDropped: (drop) => {
                            if (drop.hasUrls && drop.urls.length > 0) {
                                page.device.useDroppedAvatar(drop.urls[0])
                                drop.accept()
                            }
                        }
                    }
                }
                SettingsColorTagRow {
                    objectName: "colorTagRow"
                    visible: page.device.identityState === SettingsDeviceSection.Loaded && !page.device.hasAvatar
                    title: Tr.settings.color_tag
                    selectedIndex: page.device.colorTagIndex
                    onColorSelected: (index) => page.device.setColorTagIndex(index)
                }
            }

            SettingsGroup {
                objectName: "transfersGroup"
                title: Tr.settings.transfers
                Layout.fillWidth: true
                SettingsSegmentedRow {
                    objectName: "speedUnitRow"
                    title: Tr.settings.speed_unit
                    labels: ["Mbps", "MB/s", "GB/s"]
                    selectedIndex: page.transfers.speedUnitIndex
                    onSelected: (index) => page.transfers.setSpeedUnitIndex(index)
                }
                SettingsSegmentedRow {
                    objectName: "refreshRow"
                    title: Tr.settings.refresh_interval
                    labels: [Tr.settings.refresh_interval_fluid, Tr.settings.refresh_interval_balanced,
                             Tr.settings.refresh_interval_economy]
                    selectedIndex: page.transfers.refreshIntervalIndex
                    onSelected: (index) => page.transfers.setRefreshIntervalIndex(index)
                }
                SettingsSliderRow {
                    objectName: "concurrentRow"
                    title: Tr.settings.max_concurrent
                    minimum: 1
                    maximum: 16
                    value: page.transfers.concurrentLimit
                    onMoved: (value) => page.transfers.setConcurrentLimit(value)
                }
                SettingsToggleRow {
                    objectName: "httpsRow"
                    title: Tr.settings.use_https
                    value: page.transfers.useHttps
                    onToggled: (value) => page.transfers.setUseHttps(value)
                }
                SettingsActionRow {
                    objectName: "resetTlsRow"
                    title: Tr.settings.reset_tls_identity
                    value: Tr.settings.reset_tls_identity_action
                    onTapped: page.confirmResetTls()
                }
                SettingsToggleRow {
                    objectName: "requirePinRow"
                    title: Tr.settings.require_pin
                    value: page.transfers.requirePin
                    onToggled: (value) => page.transfers.setRequirePin(value)
                }
                SettingsActionRow {
                    objectName: "pinRow"
                    visible: page.transfers.requirePin
                    title: Tr.settings.set_pin
                    value: page.transfers.pinSet ? "\u2022\u2022\u2022\u2022" : Tr.settings.set_pin_none
                    onTapped: page.editPin()
                }
                SettingsToggleRow {
                    objectName: "compressRow"
                    title: Tr.settings.compress_on_send
                    subtitle: Tr.settings.compress_on_send_hint
                    value: page.transfers.compressOnSend
                    onToggled: (value) => page.transfers.setCompressOnSend(value)
                }
                SettingsToggleRow {
                    objectName: "webReceiverRow"
                    title: Tr.settings.web_receiver
                    subtitle: Tr.settings.web_receiver_hint
                    value: page.transfers.webReceiverEnabled
                    onToggled: (value) => page.transfers.setWebReceiverEnabled(value)
                }
                SettingsActionRow {
                    objectName: "webReceiverUrlRow"
                    visible: page.transfers.webReceiverEnabled
                    title: Tr.settings.web_receiver_url
                    value: page.transfers.webReceiverUrl.length > 0 ? page.transfers.webReceiverUrl : "\u2014"
                    onTapped: page.transfers.copyWebReceiverUrl()
                }
                SettingsActionRow {
                    objectName: "clearCacheRow"
                    title: Tr.settings.clear_cache
                    onTapped: page.transfers.clearCache()
                }
            }

            SettingsGroup {
                objectName: "privacyGroup"
                title: Tr.settings.privacy
                Layout.fillWidth: true
                SettingsActionRow {
                    objectName: "trustedRow"
                    title: Tr.settings.trusted_devices
                    value: page.privacy.trustedCount === 0
                           ? Tr.settings.trusted_devices_none
                           : Tr.format(Tr.settings.trusted_devices_count, {count: page.privacy.trustedCount})
                    onTapped: page.viewModel.openTrustedDevices()
                }
                SettingsSliderRow {
                    objectName: "maxTrustedRow"
                    title: Tr.settings.max_trusted
                    minimum: 1
                    maximum: 20
                    value: page.privacy.maxTrustedDevices
                    onMoved: (value) => page.privacy.setMaxTrustedDevices(value)
                }
                SettingsToggleRow {
                    objectName: "consentRow"
                    title: Tr.settings.require_consent
                    subtitle: Tr.settings.require_consent_hint
                    value: page.privacy.requireConsent
                    onToggled: (value) => page.privacy.setRequireConsent(value)
                }
                SettingsToggleRow {
                    objectName: "autoAcceptRow"
                    title: Tr.settings.auto_accept
                    value: page.privacy.autoAccept
                    onToggled: (value) => page.privacy.setAutoAccept(value)
                }
            }

            SettingsGroup {
                objectName: "aboutGroup"
                title: Tr.settings.about
                Layout.fillWidth: true
                SettingsRow {
                    title: Tr.settings.version
                    trailing: TemText {
                        text: Tr.settings.version_value
                        textStyle: TembrelText.Mono
                        size: 13
                        color: AppTheme.secondaryText
                    }
                }
                SettingsActionRow {
                    objectName: "licensesRow"
                    title: Tr.settings.open_source_licenses
                    value: Tr.settings.open
                    onTapped: page.viewModel.openLicences()
                }
            }
        }
    }

    Component {
        id: resetTlsDialog
        ResetTlsDialog {}
    }

    Component {
        id: languageSheet
        LanguageSheet {}
    }

    Component {
        id: avatarSheet
        AvatarSheet {}
    }

    Component {
        id: emojiSheet
        EmojiSheet {}
    }
}
