pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tembrel.Ui
import Tembrel.Features.Settings

// The avatar's choices: a picture file, an emoji, or, while a picture is set, no picture. The page opens the
// file picker and the emoji sheet when asked; each entry closes this sheet first.
TemSheet {
    id: sheet
    objectName: "avatarSheet"
    title: Tr.settings.avatar

    required property SettingsDeviceSection device

    signal chooseFileRequested()
    signal emojiRequested()

    contentItem: ColumnLayout {
        spacing: 0
        SheetEntry {
            Layout.fillWidth: true
            text: Tr.settings.avatar_choose_file
            glyph: Icons.image
            onTapped: {
                sheet.close()
                sheet.chooseFileRequested()
            }
        }
        SheetEntry {
            Layout.fillWidth: true
            text: Tr.settings.avatar_use_emoji
            glyph: Icons.mood
            onTapped: {
                sheet.close()
                sheet.emojiRequested()
            }
        }
        SheetEntry {
            Layout.fillWidth: true
            visible: sheet.device.hasAvatar
            text: Tr.settings.avatar_remove
            glyph: Icons.deleteIcon
            onTapped: {
                sheet.close()
                sheet.device.removeAvatar()
            }
        }
    }
}
