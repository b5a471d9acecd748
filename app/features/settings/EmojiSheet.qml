pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tembrel.Ui
import Tembrel.Features.Settings

// The settings' twelve avatar emoji, the current one highlighted; a choice closes the sheet and is stored.
TemSheet {
    id: sheet
    objectName: "emojiSheet"

    required property SettingsDeviceSection device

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
                model: sheet.device.settingsEmoji
                delegate: Rectangle {
                    id: cell
                    required property string modelData
                    width: 48
                    height: 48
                    radius: 24
                    color: modelData === sheet.device.emoji ? AppTheme.palette.accentTint : AppTheme.surface
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData
                    Accessible.onPressAction: pick()
                    function pick() {
                        sheet.close()
                        sheet.device.chooseEmoji(modelData)
                    }
                    Text {
                        anchors.centerIn: parent
                        text: cell.modelData
                        font.family: TembrelText.emojiFamily
                        font.pixelSize: 26
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: cell.pick()
                    }
                }
            }
        }
    }
}
