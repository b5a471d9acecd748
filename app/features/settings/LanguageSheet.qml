pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tembrel.Ui
import Tembrel.Features.Settings

// The language choice: each language by its own name, the current one checked.
TemSheet {
    id: sheet
    objectName: "languageSheet"
    title: Tr.settings.language

    required property SettingsAppearanceSection appearance

    contentItem: ColumnLayout {
        spacing: 0
        Repeater {
            model: ["Español", "English"]
            delegate: SheetEntry {
                Layout.fillWidth: true
                required property string modelData
                required property int index
                text: modelData
                checked: index === sheet.appearance.languageIndex
                onTapped: {
                    sheet.close()
                    sheet.appearance.chooseLanguage(index)
                }
            }
        }
    }
}
