pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tembrel.Ui
import Tembrel.Features.Onboarding

// The set-up slide's emoji picker: the category chips, the skin tones while "human" is shown, the grid and the
// line of the tone applied. It opens at 70 % of the height; its handle drags it between 40 % and 95 %. Category
// and tone live as long as the sheet.
TemSheet {
    id: sheet

    // The emoji the sheet opens with, highlighted in the grid also in its untoned form.
    property alias currentEmoji: pickerModel.currentEmoji
    property color highlight: AppTheme.palette.accent
    property real heightFraction: 0.7
    readonly property EmojiPickerModel picker: pickerModel
    // A cell was tapped: the emoji exactly as shown.
    signal chosen(string emoji)

    // The text of a dotted key, read again when the language changes.
    function label(key: string): string {
        return Tr.locale.length > 0 ? Tr.t(key) : ""
    }

    objectName: "emojiPickerSheet"
    title: Tr.settings.choose_avatar_sheet
    height: parent ? Math.round(parent.height * heightFraction) : implicitHeight
    padding: 0

    EmojiPickerModel {
        id: pickerModel
    }

    contentItem: ColumnLayout {
        spacing: 12

        // The grab handle's strip and the title: dragging them up or down resizes the sheet.
        Item {
            implicitHeight: titleText.y + titleText.implicitHeight
            Layout.fillWidth: true
            TemText {
                id: titleText
                x: 20
                y: 28
                width: parent.width - 40
                text: Tr.settings.choose_avatar_sheet
                textStyle: TembrelText.TitleMd
                color: AppTheme.palette.primaryText
            }
            DragHandler {
                property real startFraction: sheet.heightFraction
                target: null
                xAxis.enabled: false
                onActiveChanged: startFraction = sheet.heightFraction
                onTranslationChanged: {
                    if (active && sheet.parent)
                        sheet.heightFraction = Math.max(0.4, Math.min(0.95, startFraction - translation.y
                                                                      / sheet.parent.height))
                }
            }
        }

        ListView {
            objectName: "categoryChips"
            orientation: ListView.Horizontal
            spacing: 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            leftMargin: 20
            rightMargin: 20
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            model: pickerModel.categoryIds
            // Each chip stands in the middle of the strip's height: the strip clips, and the focus ring round a chip
            // shows whole.
            delegate: Item {
                id: chipCell
                required property string modelData
                width: chip.width
                height: ListView.view.height
                FilterPill {
                    id: chip
                    objectName: "chip_" + chipCell.modelData
                    anchors.verticalCenter: parent.verticalCenter
                    label: sheet.label(pickerModel.categoryLabelKey(chipCell.modelData))
                    selected: pickerModel.category === chipCell.modelData
                    onTapped: pickerModel.category = chipCell.modelData
                }
            }
        }

        ColumnLayout {
            objectName: "toneRow"
            visible: pickerModel.showsTones
            spacing: 8
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            TemText {
                text: Tr.onboarding.skin_tone.label
                textStyle: TembrelText.LabelMd
                color: AppTheme.secondaryText
            }
            Flow {
                spacing: 8
                Layout.fillWidth: true
                Repeater {
                    model: pickerModel.tones
                    delegate: Rectangle {
                        id: tone
                        required property string modelData
                        required property int index
                        readonly property bool selected: pickerModel.tone === modelData
                        function pick() {
                            pickerModel.tone = modelData
                        }
                        objectName: "tone" + index
                        implicitWidth: toneText.implicitWidth + 24
                        implicitHeight: 32
                        radius: 16
                        color: selected ? AppTheme.withAlpha(AppTheme.palette.accent, 0.18)
                                        : AppTheme.surface
                        border.width: selected ? 1.5 : 0
                        border.color: AppTheme.palette.accent
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: toneText.text
                        Accessible.checkable: true
                        Accessible.checked: selected
                        Accessible.onPressAction: pick()
                        Accessible.onToggleAction: pick()
                        TemText {
                            id: toneText
                            Accessible.ignored: true
                            anchors.centerIn: parent
                            text: sheet.label(pickerModel.labelKeyOfTone(tone.modelData))
                            size: 12
                            weight: tone.selected ? Font.Bold : Font.Medium
                            color: tone.selected ? AppTheme.palette.accent : AppTheme.palette.primaryText
                        }
                        FocusRing {
                            shapeRadius: tone.radius
                            onActivated: tone.pick()
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: tone.pick()
                        }
                    }
                }
            }
        }

        GridView {
            id: grid
            objectName: "emojiGrid"
            readonly property int columns: 6
            visible: pickerModel.visible.length > 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            cellWidth: Math.floor(width / columns)
            cellHeight: cellWidth
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            model: pickerModel.visible
            ScrollBar.vertical: TemScrollBar {}
            delegate: Item {
                id: cell
                required property string modelData
                // Reads the current emoji so the highlight follows it.
                readonly property bool current: pickerModel.currentEmoji.length > 0 && pickerModel.isCurrent(modelData)
                objectName: "emojiCell"
                width: grid.cellWidth
                height: grid.cellHeight
                Accessible.role: Accessible.Button
                Accessible.name: modelData
                Accessible.onPressAction: sheet.chosen(modelData)
                Rectangle {
                    id: disc
                    anchors.fill: parent
                    anchors.margins: 4
                    radius: width / 2
                    color: cell.current ? AppTheme.withAlpha(sheet.highlight, 0.25)
                                        : AppTheme.surface
                    border.width: cell.current ? 2 : 0
                    border.color: sheet.highlight
                    // Round the circle, inside the cell: the grid clips its cells.
                    FocusRing {
                        target: cell
                        shapeRadius: disc.radius
                        onActivated: sheet.chosen(cell.modelData)
                    }
                    Text {
                        Accessible.ignored: true
                        anchors.centerIn: parent
                        text: cell.modelData
                        font.family: TembrelText.emojiFamily
                        font.pixelSize: 30
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: sheet.chosen(cell.modelData)
                }
            }
        }

        TemText {
            objectName: "emptyText"
            visible: !grid.visible
            text: Tr.onboarding.empty_category
            textStyle: TembrelText.BodyMd
            color: AppTheme.secondaryText
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        TemText {
            objectName: "toneLine"
            visible: pickerModel.tone.length > 0
            text: Tr.format(Tr.onboarding.tone_applied, {tone: sheet.label(pickerModel.toneLabelKey)})
            textStyle: TembrelText.Mono
            size: 11
            weight: Font.DemiBold
            color: AppTheme.palette.accent
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 16
        }
    }
}
