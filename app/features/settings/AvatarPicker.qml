import QtQuick
import QtQuick.Dialogs
import Tembrel.Ui
import Tembrel.Features.Settings

// The platform's picker for an avatar picture; the chosen file goes to the device section.
FileDialog {
    id: picker

    required property SettingsDeviceSection device

    title: Tr.settings.avatar_choose_file
    nameFilters: ["*.png *.jpg *.jpeg *.webp *.gif *.bmp"]
    onAccepted: picker.device.usePickedAvatar(selectedFile)
}
