import QtQuick
import QtQuick.Layouts
import Tembrel.Ui

// The set-up slide's card: the avatar with the chosen emoji and colour, the device name and the colour swatches.
Rectangle {
    id: card

    required property QtObject screen

    implicitHeight: column.implicitHeight + 48
    radius: 12
    color: AppTheme.palette.card
    border.width: 1
    border.color: AppTheme.palette.border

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
            objectName: "setupAvatar"
            implicitWidth: 96
            implicitHeight: 96
            radius: 48
            color: Qt.tint(AppTheme.palette.card, Qt.rgba(card.screen.selectedColor.r, card.screen.selectedColor.g,
                                                           card.screen.selectedColor.b, 0.18))
            border.width: 3
            border.color: card.screen.selectedColor
            Layout.alignment: Qt.AlignHCenter
            Text {
                anchors.centerIn: parent
                text: card.screen.selectedEmoji
                font.pixelSize: 44
            }
        }
        TemText {
            text: Tr.onboarding.device_name.toUpperCase()
            textStyle: TembrelText.LabelCaps
            color: AppTheme.palette.secondaryText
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
            color: AppTheme.palette.secondaryText
            Layout.topMargin: 4
        }
        RowLayout {
            Layout.fillWidth: true
            Repeater {
                model: ["#0686D4", "#10B981", "#F59E0B", "#EF4444", "#8B5CF6", "#EC4899"]
                delegate: Item {
                    id: swatch
                    required property string modelData
                    required property int index
                    readonly property bool selected: index === card.screen.selectedColorIndex
                    objectName: "setupSwatch" + index
                    implicitWidth: 42
                    implicitHeight: 42
                    Layout.alignment: Qt.AlignHCenter
                    Layout.fillWidth: true
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: Tr.onboarding.brand_color + " " + (index + 1)
                    Accessible.checkable: true
                    Accessible.checked: selected
                    Accessible.onPressAction: card.screen.chooseColor(modelData)
                    Rectangle {
                        anchors.centerIn: parent
                        width: 42
                        height: 42
                        radius: 21
                        color: "transparent"
                        border.width: 3
                        border.color: AppTheme.palette.swatchRing
                        opacity: swatch.selected ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 180 } }
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        width: 32
                        height: 32
                        radius: 16
                        color: swatch.modelData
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
}
