import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tembrel.Ui

// The typed text: a multi-line field, Cancel and Add. `submitted` carries the text exactly as typed; a text of
// only white space keeps the sheet open and says so briefly in the snack bar of `notices`.
TemSheet {
    id: sheet

    required property NoticeBoard notices
    signal submitted(string text)

    objectName: "textSheet"
    title: Tr.send.text_sheet_title

    function submit() {
        if (field.text.trim().length === 0) {
            sheet.notices.showBriefSnackBar(Tr.send.text_sheet_empty)
            return
        }
        const text = field.text
        close()
        submitted(text)
    }

    onOpened: field.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 8

        TemText {
            text: sheet.title
            textStyle: TembrelText.TitleMd
            color: AppTheme.palette.primaryText
            Layout.fillWidth: true
        }
        TemText {
            text: Tr.send.text_sheet_hint
            textStyle: TembrelText.BodyMd
            color: AppTheme.secondaryText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        TemScrollView {
            Layout.fillWidth: true
            Layout.topMargin: 8
            // Five to eight lines.
            readonly property real lineHeight: fontMetrics.lineSpacing
            implicitHeight: Math.max(5, Math.min(8, field.lineCount)) * lineHeight + field.topPadding + field.bottomPadding
            FontMetrics { id: fontMetrics; font: field.font }
            TextArea {
                id: field
                objectName: "textField"
                wrapMode: TextEdit.Wrap
                font.family: TembrelText.interFamily
                font.pixelSize: 15
                color: AppTheme.palette.primaryText
                selectByMouse: true
                padding: 12
                Accessible.name: sheet.title
                Accessible.description: Tr.send.text_sheet_hint
                // Enter starts a new line; Tab goes on to the buttons, as everywhere else. A text area of this Qt
                // takes the Tab itself unless the priority is set outright.
                KeyNavigation.priority: KeyNavigation.BeforeItem
                KeyNavigation.tab: cancelButton
                KeyNavigation.backtab: addButton
                background: Rectangle {
                    radius: 12
                    color: "transparent"
                    border.width: field.activeFocus ? 2 : 1
                    border.color: field.activeFocus ? AppTheme.palette.accent : AppTheme.border
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 12
            TemButton {
                id: cancelButton
                objectName: "textSheetCancel"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                kind: TemButton.Outlined
                text: Tr.send.text_sheet_cancel
                onClicked: sheet.close()
            }
            TemButton {
                id: addButton
                objectName: "textSheetAdd"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                iconGlyph: Icons.add
                text: Tr.send.text_sheet_add
                onClicked: sheet.submit()
            }
        }
    }
}
