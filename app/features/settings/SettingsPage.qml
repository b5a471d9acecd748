import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Tembrel.Ui
import Tembrel.Features.Settings

// The settings' page: five groups of rows over the screen model, which holds every value and action.
Rectangle {
    id: page

    required property SettingsViewModel viewModel
    readonly property SettingsScreenModel screen: viewModel.screen

    color: AppTheme.pageBackground

    function editAlias() {
        return Dialogs.showTextInputDialog(page, {
            title: Tr.settings.edit_alias_title,
            hint: Tr.settings.edit_alias_hint,
            initialValue: screen.alias,
            selectAll: true,
            maxLength: 40,
            backgroundColor: AppTheme.palette.card
        }, (result) => {
            if (result !== undefined)
                screen.submitAlias(result)
        })
    }

    function editPin() {
        return Dialogs.showTextInputDialog(page, {
            title: Tr.settings.set_pin_dialog,
            hint: Tr.settings.set_pin_hint,
            initialValue: screen.pin,
            inputMethodHints: Qt.ImhDigitsOnly,
            obscureText: true,
            maxLength: 8
        }, (result) => {
            if (result !== undefined)
                screen.submitPin(result)
        })
    }

    function openSheet(component) {
        const sheet = component.createObject(page)
        sheet.closed.connect(sheet.destroy)
        sheet.open()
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
            TemIconButton {
                objectName: "themeButton"
                icon_: page.screen.darkTheme ? Icons.lightMode : Icons.darkMode
                tooltip: page.screen.darkTheme ? Tr.settings.theme_change_to_light : Tr.settings.theme_change_to_dark
                onClicked: page.screen.toggleTheme()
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
        ScrollBar.vertical: ScrollBar {}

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
                    selectedIndex: page.screen.themeIndex
                    onSelected: (index) => page.screen.setThemeIndex(index)
                }
                SettingsToggleRow {
                    objectName: "amoledRow"
                    title: Tr.settings.theme_amoled
                    subtitle: Tr.settings.theme_amoled_hint
                    value: page.screen.amoled
                    onToggled: (value) => page.screen.setAmoled(value)
                }
                SettingsActionRow {
                    objectName: "languageRow"
                    title: Tr.settings.language
                    value: page.screen.languageLabel
                    onTapped: page.openSheet(languageSheet)
                }
            }

            SettingsGroup {
                objectName: "deviceGroup"
                title: Tr.settings.my_device
                Layout.fillWidth: true
                SettingsRow {
                    visible: page.screen.identityState === "loading"
                    title: Tr.settings.loading
                }
                SettingsRow {
                    visible: page.screen.identityState === "error"
                    title: Tr.settings.error_loading
                }
                SettingsActionRow {
                    objectName: "aliasRow"
                    visible: page.screen.identityState === "loaded"
                    title: Tr.settings.device_alias
                    value: page.screen.alias
                    onTapped: page.editAlias()
                }
                SettingsRow {
                    objectName: "avatarRow"
                    visible: page.screen.identityState === "loaded"
                    title: Tr.settings.avatar
                    signal tapped()
                    onTapped: page.openSheet(avatarSheet)
                    Accessible.role: Accessible.Button
                    Accessible.onPressAction: tapped()
                    trailing: Row {
                        spacing: 8
                        DeviceAvatar {
                            deviceType: DeviceType.Laptop
                            size: 34
                            iconSize: 18
                            imageData: page.screen.avatarBytes
                            emoji: page.screen.emoji
                            colorTag: page.screen.hasAvatar ? "" : page.screen.colorTag
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        TemIcon {
                            icon: Icons.chevronRight
                            size: 20
                            color: AppTheme.palette.mutedText
                            anchors.verticalCenter: parent.verticalCenter
                        }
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
                                page.screen.useDroppedAvatar(drop.urls[0])
                                drop.accept()
                            }
                        }
                    }
                }
                SettingsColorTagRow {
                    objectName: "colorTagRow"
                    visible: page.screen.identityState === "loaded" && !page.screen.hasAvatar
                    title: Tr.settings.color_tag
                    selectedIndex: page.screen.colorTagIndex
                    onColorSelected: (index) => page.screen.setColorTagIndex(index)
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
                    selectedIndex: page.screen.speedUnitIndex
                    onSelected: (index) => page.screen.setSpeedUnitIndex(index)
                }
                SettingsSegmentedRow {
                    objectName: "refreshRow"
                    title: Tr.settings.refresh_interval
                    labels: [Tr.settings.refresh_interval_fluid, Tr.settings.refresh_interval_balanced,
                             Tr.settings.refresh_interval_economy]
                    selectedIndex: page.screen.refreshIntervalIndex
                    onSelected: (index) => page.screen.setRefreshIntervalIndex(index)
                }
                SettingsSliderRow {
                    objectName: "concurrentRow"
                    title: Tr.settings.max_concurrent
                    minimum: 1
                    maximum: 16
                    value: page.screen.concurrentLimit
                    onMoved: (value) => page.screen.setConcurrentLimit(value)
                }
                SettingsToggleRow {
                    objectName: "httpsRow"
                    title: Tr.settings.use_https
                    value: page.screen.useHttps
                    onToggled: (value) => page.screen.setUseHttps(value)
                }
                SettingsActionRow {
                    objectName: "resetTlsRow"
                    title: Tr.settings.reset_tls_identity
                    value: Tr.settings.reset_tls_identity_action
                    onTapped: resetTlsDialog.open()
                }
                SettingsToggleRow {
                    objectName: "requirePinRow"
                    title: Tr.settings.require_pin
                    value: page.screen.requirePin
                    onToggled: (value) => page.screen.setRequirePin(value)
                }
                SettingsActionRow {
                    objectName: "pinRow"
                    visible: page.screen.requirePin
                    title: Tr.settings.set_pin
                    value: page.screen.pinSet ? "\u2022\u2022\u2022\u2022" : Tr.settings.set_pin_none
                    onTapped: page.editPin()
                }
                SettingsToggleRow {
                    objectName: "compressRow"
                    title: Tr.settings.compress_on_send
                    subtitle: Tr.settings.compress_on_send_hint
                    value: page.screen.compressOnSend
                    onToggled: (value) => page.screen.setCompressOnSend(value)
                }
                SettingsToggleRow {
                    objectName: "webReceiverRow"
                    title: Tr.settings.web_receiver
                    subtitle: Tr.settings.web_receiver_hint
                    value: page.screen.webReceiverEnabled
                    onToggled: (value) => page.screen.setWebReceiverEnabled(value)
                }
                SettingsActionRow {
                    objectName: "webReceiverUrlRow"
                    visible: page.screen.webReceiverEnabled
                    title: Tr.settings.web_receiver_url
                    value: page.screen.webReceiverUrl.length > 0 ? page.screen.webReceiverUrl : "\u2014"
                    onTapped: page.screen.copyWebReceiverUrl()
                }
                SettingsActionRow {
                    objectName: "clearCacheRow"
                    title: Tr.settings.clear_cache
                    onTapped: page.screen.clearCache()
                }
            }

            SettingsGroup {
                objectName: "privacyGroup"
                title: Tr.settings.privacy
                Layout.fillWidth: true
                SettingsActionRow {
                    objectName: "trustedRow"
                    title: Tr.settings.trusted_devices
                    value: page.screen.trustedCount === 0
                           ? Tr.settings.trusted_devices_none
                           : Tr.format(Tr.settings.trusted_devices_count, {count: page.screen.trustedCount})
                    onTapped: page.screen.openTrustedDevices()
                }
                SettingsSliderRow {
                    objectName: "maxTrustedRow"
                    title: Tr.settings.max_trusted
                    minimum: 1
                    maximum: 20
                    value: page.screen.maxTrustedDevices
                    onMoved: (value) => page.screen.setMaxTrustedDevices(value)
                }
                SettingsToggleRow {
                    objectName: "consentRow"
                    title: Tr.settings.require_consent
                    subtitle: Tr.settings.require_consent_hint
                    value: page.screen.requireConsent
                    onToggled: (value) => page.screen.setRequireConsent(value)
                }
                SettingsToggleRow {
                    objectName: "autoAcceptRow"
                    title: Tr.settings.auto_accept
                    value: page.screen.autoAccept
                    onToggled: (value) => page.screen.setAutoAccept(value)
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
                        color: AppTheme.palette.secondaryText
                    }
                }
                SettingsActionRow {
                    objectName: "licensesRow"
                    title: Tr.settings.open_source_licenses
                    value: Tr.settings.open
                    onTapped: page.screen.openLicences()
                }
            }
        }
    }

    FileDialog {
        id: avatarPicker
        title: Tr.settings.avatar_choose_file
        nameFilters: ["*.png *.jpg *.jpeg *.webp *.gif *.bmp"]
        onAccepted: page.screen.useDroppedAvatar(selectedFile)
    }

    TemDialog {
        id: resetTlsDialog
        objectName: "resetTlsDialog"
        contentItem: ColumnLayout {
            spacing: 12
            TemText {
                text: Tr.settings.reset_tls_identity_title
                textStyle: TembrelText.TitleMd
                color: AppTheme.palette.primaryText
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            TemText {
                text: Tr.settings.reset_tls_identity_body
                textStyle: TembrelText.BodyMd
                color: AppTheme.palette.secondaryText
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
                    onClicked: resetTlsDialog.close()
                }
                TemButton {
                    objectName: "resetTlsConfirm"
                    text: Tr.settings.reset_tls_identity_confirm
                    onClicked: {
                        resetTlsDialog.close()
                        page.screen.resetTlsIdentity()
                    }
                }
            }
        }
    }

    // qmllint disable unqualified
    Component {
        id: languageSheet
        TemSheet {
            id: sheet
            objectName: "languageSheet"
            contentItem: ColumnLayout {
                spacing: 0
                Repeater {
                    model: ["Español", "English"]
                    delegate: SheetEntry {
                        Layout.fillWidth: true
                        required property string modelData
                        required property int index
                        text: modelData
                        checked: index === page.screen.languageIndex
                        onTapped: {
                            sheet.close()
                            page.screen.chooseLanguage(index)
                        }
                    }
                }
            }
        }
    }

    Component {
        id: avatarSheet
        TemSheet {
            id: sheet
            objectName: "avatarSheet"
            contentItem: ColumnLayout {
                spacing: 0
                SheetEntry {
                    Layout.fillWidth: true
                    text: Tr.settings.avatar_choose_file
                    glyph: Icons.image
                    onTapped: {
                        sheet.close()
                        avatarPicker.open()
                    }
                }
                SheetEntry {
                    Layout.fillWidth: true
                    text: Tr.settings.avatar_use_emoji
                    glyph: Icons.mood
                    onTapped: {
                        sheet.close()
                        page.openSheet(emojiSheet)
                    }
                }
                SheetEntry {
                    Layout.fillWidth: true
                    visible: page.screen.hasAvatar
                    text: Tr.settings.avatar_remove
                    glyph: Icons.deleteIcon
                    onTapped: {
                        sheet.close()
                        page.screen.removeAvatar()
                    }
                }
            }
        }
    }

    Component {
        id: emojiSheet
        TemSheet {
            id: sheet
            objectName: "emojiSheet"
            contentItem: ColumnLayout {
                spacing: 12
                TemText {
                    text: Tr.settings.choose_avatar_sheet
                    textStyle: TembrelText.TitleMd
                    color: AppTheme.palette.primaryText
                    Layout.leftMargin: 20
                }
                Flow {
                    spacing: 8
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.bottomMargin: 20
                    Repeater {
                        model: page.screen.settingsEmoji
                        delegate: Rectangle {
                            required property string modelData
                            width: 48
                            height: 48
                            radius: 24
                            color: modelData === page.screen.emoji ? AppTheme.palette.accentTint
                                                                   : AppTheme.surface
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData
                            Accessible.onPressAction: pick()
                            function pick() {
                                sheet.close()
                                page.screen.chooseEmoji(modelData)
                            }
                            Text {
                                anchors.centerIn: parent
                                text: parent.modelData
                                font.family: TembrelText.emojiFamily
                                font.pixelSize: 26
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: parent.pick()
                            }
                        }
                    }
                }
            }
        }
    }
    // qmllint enable unqualified
}
