pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tembrel.Ui
import Tembrel.Features.Onboarding

// The set-up slide's card: the avatar with the chosen emoji and colour, the device name and the colour swatches.
Rectangle {
    id: card

    required property OnboardingScreenModel screen

    // The emoji picker over the chosen emoji and colour; a choice goes to the screen and closes it.
    function openEmojiPicker() {
        return Popups.open(emojiPicker, card, {currentEmoji: screen.selectedEmoji,
                                               highlight: screen.selectedColor}) as EmojiPickerSheet
    }

    implicitHeight: column.implicitHeight + 48
    radius: 12
    color: AppTheme.palette.card
    border.width: 1
    border.color: AppTheme.border

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        TemText {
            text: Tr.onboarding.slide3_title
            textStyle: TembrelText.TitleMd
            color: AppTheme.palette.primaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Rectangle {
            id: avatar
            objectName: "setupAvatar"
            implicitWidth: 96
            implicitHeight: 96
            radius: 48
            color: AppTheme.mix(AppTheme.palette.card, card.screen.selectedColor, 0.18)
            border.width: 3
            border.color: card.screen.selectedColor
            Layout.alignment: Qt.AlignHCenter
            Accessible.role: Accessible.Button
            Accessible.name: Tr.settings.choose_avatar_sheet
            Accessible.description: card.screen.selectedEmoji
            Accessible.onPressAction: card.openEmojiPicker()
            Text {
                anchors.centerIn: parent
                text: card.screen.selectedEmoji
                font.family: TembrelText.emojiFamily
                font.pixelSize: 44
            }
            Rectangle {
                width: 32
                height: 32
                radius: 16
                x: parent.width - width + 2
                y: parent.height - height + 2
                color: AppTheme.palette.accent
                border.width: 2
                border.color: AppTheme.palette.card
                TemIcon {
                    anchors.centerIn: parent
                    icon: Icons.edit
                    size: 16
                    color: AppTheme.onPrimary
                }
            }
            FocusRing {
                shapeRadius: avatar.radius
                onActivated: card.openEmojiPicker()
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: card.openEmojiPicker()
            }
        }
        TemText {
            text: Tr.onboarding.device_name.toUpperCase()
            textStyle: TembrelText.LabelCaps
            color: AppTheme.secondaryText
        }
        TemTextField {
            objectName: "nameField"
            text: card.screen.alias
            placeholderText: Tr.onboarding.example_alias
            maximumLength: 40
            Accessible.name: Tr.onboarding.device_name
            Layout.fillWidth: true
            onTextEdited: card.screen.alias = text
        }
        TemText {
            text: Tr.onboarding.brand_color.toUpperCase()
            textStyle: TembrelText.LabelCaps
            color: AppTheme.secondaryText
            Layout.topMargin: 4
        }
        RowLayout {
            Layout.fillWidth: true
            Repeater {
                model: ["#0686D4", "#10B981", "#F59E0B", "#EF4444", "#8B5CF6", "#EC4899"]
                delegate: Item {
                    id: swatch
                    required property color modelData
                    required property int index
                    readonly property bool selected: index === card.screen.selectedColorIndex
                    objectName: "setupSwatch" + index
                    implicitWidth: 36
                    implicitHeight: 36
                    Layout.alignment: Qt.AlignHCenter
                    Layout.fillWidth: true
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: Tr.onboarding.brand_color + " " + (index + 1)
                    Accessible.checkable: true
                    Accessible.checked: selected
                    Accessible.onPressAction: card.screen.chooseColor(modelData)
                    Accessible.onToggleAction: card.screen.chooseColor(modelData)
                    CircleGlow {
                        objectName: "swatchGlow"
                        anchors.centerIn: parent
                        width: implicitWidth
                        height: implicitHeight
                        radius: 18
                        spread: 2
                        blur: 8
                        color: AppTheme.withAlpha(swatch.modelData, 0.45)
                        opacity: swatch.selected ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 180 } }
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        width: 36
                        height: 36
                        radius: 18
                        color: swatch.modelData
                        border.width: swatch.selected ? 3 : 0
                        border.color: AppTheme.palette.swatchRing
                        Behavior on border.width { NumberAnimation { duration: 180 } }
                        FocusRing {
                            target: swatch
                            shapeRadius: 18
                            onActivated: card.screen.chooseColor(swatch.modelData)
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: card.screen.chooseColor(swatch.modelData)
                    }
                }
            }
        }
    }

    Component {
        id: emojiPicker
        EmojiPickerSheet {
            id: picker
            onChosen: (emoji) => {
                card.screen.chooseEmoji(emoji)
                picker.close()
            }
        }
    }
}
