import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tembrel.Ui

// Every shared widget on one page, for the screenshots a person looks at.
Rectangle {
    id: gallery

    property var avatarPicture: undefined
    function setVariant(variant) { AppTheme.variant = variant }
    width: 1280
    height: 1160
    color: AppTheme.pageBackground

    component Caption: TemText {
        textStyle: TembrelText.LabelCaps
        color: AppTheme.palette.mutedText
        Layout.topMargin: 6
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppTopBar {
            Layout.fillWidth: true
            showWordmark: true
            centered: true
            actions: [
                Rectangle {
                    width: 40; height: 40; radius: 20
                    color: AppTheme.palette.accentTint
                    TemIcon { anchors.centerIn: parent; icon: Icons.info; size: 22; color: AppTheme.palette.accent }
                }
            ]
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 24
            spacing: 28

            // Left column: bars, cards, rows.
            ColumnLayout {
                Layout.preferredWidth: 600
                Layout.alignment: Qt.AlignTop
                spacing: 10

                Caption { text: "TOP BAR · TITLE" }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: titled.implicitHeight
                    radius: 12
                    clip: true
                    color: "transparent"
                    border.color: AppTheme.border
                    AppTopBar {
                        id: titled
                        width: parent.width
                        title: Tr.common.navbar_transfers
                        leading: Component {
                            TemIcon { icon: Icons.arrowBack; size: 24; color: AppTheme.palette.primaryText }
                        }
                    }
                }

                Caption { text: "DEVICE CARDS" }
                DeviceCard {
                    Layout.fillWidth: true
                    name: "Ana’s Pixel 8"
                    subtitle: "192.168.1.24 · Android"
                    deviceType: DeviceType.Mobile
                    trusted: true
                    emoji: "🦊"
                    colorTag: "F59E0B"
                }
                DeviceCard {
                    Layout.fillWidth: true
                    name: "Workstation <b>not bold</b> with a very long name that must be cut"
                    subtitle: "192.168.1.7 · Linux"
                    deviceType: DeviceType.Desktop
                    imageData: gallery.avatarPicture
                }
                DeviceCard {
                    Layout.fillWidth: true
                    name: "MacBook Air"
                    subtitle: "192.168.1.31 · macOS"
                    deviceType: DeviceType.Laptop
                    colorTag: "8B5CF6"
                }

                Caption { text: "FILES" }
                FileItem { Layout.fillWidth: true; name: "holiday-photo.JPG"; subtitle: "2.4 MB"; removable: true }
                FileItem { Layout.fillWidth: true; name: "interview.mp4"; subtitle: "318.2 MB" }
                FileItem { Layout.fillWidth: true; name: "notes.md"; subtitle: "1.0 KB · docs/notes.md"; removable: true }
                FileItem { Layout.fillWidth: true; name: "backup.tar.gz"; subtitle: "3.00 GB" }

                Caption { text: "AVATARS · PILLS · PROGRESS" }
                RowLayout {
                    spacing: 12
                    DeviceAvatar { size: 44; deviceType: DeviceType.Mobile }
                    DeviceAvatar { size: 44; deviceType: DeviceType.Laptop; colorTag: "10B981" }
                    DeviceAvatar { size: 44; deviceType: DeviceType.Desktop; colorTag: "EF4444" }
                    DeviceAvatar { size: 44; deviceType: DeviceType.Tablet; colorTag: "#10B981" }
                    DeviceAvatar { size: 44; deviceType: DeviceType.Screen; colorTag: "EC4899" }
                    DeviceAvatar { size: 44; emoji: "🐙"; colorTag: "0686D4" }
                    Item { width: 8 }
                    FilterPill { label: Tr.queue.filter_all; selected: true }
                    FilterPill { label: Tr.queue.filter_received }
                    FilterPill { label: Tr.queue.filter_sent }
                }
                RowLayout {
                    spacing: 14
                    Layout.fillWidth: true
                    TemProgressBar { Layout.fillWidth: true; height: 16; value: 0.62 }
                    TemProgressBar { Layout.fillWidth: true; height: 10; value: 0.35; active: true; held: true }
                    TemProgressBar { Layout.fillWidth: true; height: 4; value: 1.4 }
                    PulseDot { size: 6 }
                }
            }

            // Right column: choice cards and settings.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 10

                Caption { text: "SELECTOR CARDS" }
                RowLayout {
                    spacing: 12
                    SelectorCard { icon: Icons.document; title: Tr.send.files_label; subtitle: Tr.send.files_subtitle }
                    SelectorCard { icon: Icons.folder; title: Tr.send.folders_label; subtitle: "" }
                    SelectorCard { icon: Icons.send; title: Tr.send.text_label; subtitle: Tr.send.text_subtitle }
                }

                SettingsGroup {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    title: Tr.common.navbar_settings
                    SettingsRow { title: Tr.settings.receive_folder; subtitle: "~/Downloads/Tembrel recibidos" }
                    SettingsActionRow { title: Tr.settings.device_alias; value: "Workstation" }
                    SettingsToggleRow { title: Tr.settings.use_https; subtitle: "TLS 1.3 · RSA-2048"; value: true }
                    SettingsToggleRow { title: Tr.settings.require_pin; value: false }
                    SettingsSliderRow { title: Tr.settings.max_trusted; value: 4; minimum: 1; maximum: 16 }
                    SettingsSegmentedRow { title: Tr.settings.theme; labels: [Tr.settings.theme_light, Tr.settings.theme_dark, Tr.settings.theme_system]; selectedIndex: 2 }
                    SettingsColorTagRow { selectedIndex: 1 }
                }
                Item {
                    Layout.preferredWidth: 360
                    implicitHeight: narrowGroup.implicitHeight
                    SettingsGroup {
                        id: narrowGroup
                        width: 360
                        title: Tr.settings.theme_amoled
                        SettingsSegmentedRow { title: Tr.settings.theme; labels: [Tr.settings.theme_light, Tr.settings.theme_dark, Tr.settings.theme_amoled]; selectedIndex: 0 }
                    }
                }
            }
        }

        AppBottomNav {
            Layout.fillWidth: true
            tabs: [{ icon: "home", label: "Inicio" }, { icon: "transfers", label: "Transferencias" }, { icon: "settings", label: "Ajustes" }]
            currentIndex: 1
        }
    }
}
