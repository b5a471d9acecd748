pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tembrel.Ui
import Tembrel.Features.Settings

// The settings' twelve avatar emoji, the current one highlighted; a choice closes the sheet and is stored.
TemSheet {
    id: sheet
    objectName: "emojiSheet"
    title: Tr.settings.choose_avatar_sheet

    required property SettingsDeviceSection device

    contentItem: ColumnLayout {
        spacing: 12
        TemText {
            text: sheet.title
            textStyle: TembrelText.TitleMd
            color: AppTheme.palette.primaryText
            Layout.leftMargin: 20
        }
        // Circles of 56 with the emoji at 28, 12 apart; the current one ringed and tinted.
        Flow {
            spacing: 12
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 20
            Repeater {
                model: sheet.device.settingsEmoji
                delegate: Rectangle {
                    id: cell
                    required property string modelData
                    readonly property bool current: modelData === sheet.device.emoji
                    objectName: "emojiChoice"
                    width: 56
                    height: 56
                    radius: 28
                    color: current ? Qt.rgba(0x22 / 255, 0xD3 / 255, 0xEE / 255, 0.25) : AppTheme.surface
                    border.width: current ? 2 : 0
                    border.color: "#22D3EE"
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData
                    Accessible.onPressAction: pick()
                    function pick() {
                        sheet.close()
                        sheet.device.chooseEmoji(modelData)
                    }
                    Text {
                        Accessible.ignored: true
                        anchors.centerIn: parent
                        text: cell.modelData
                        font.family: TembrelText.emojiFamily
                        font.pixelSize: 28
                    }
                    FocusRing {
                        shapeRadius: cell.radius
                        onActivated: cell.pick()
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
