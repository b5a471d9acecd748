import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tembrel.Ui

// The typed text: a multi-line field, Cancel and Add. `submitted` carries the text exactly as typed; a text of
// only white space keeps the sheet open with a short note.
TemSheet {
    id: sheet

    signal submitted(string text)

    objectName: "textSheet"
    title: Tr.send.text_sheet_title

    function submit() {
        if (field.text.trim().length === 0) {
            emptyNote.visible = true
            emptyTimer.restart()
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
        Rectangle {
            id: emptyNote
            objectName: "textSheetEmpty"
            visible: false
            Layout.fillWidth: true
            implicitHeight: noteText.implicitHeight + 20
            radius: 8
            color: AppTheme.palette.inverseSurface
            Accessible.role: Accessible.AlertMessage
            Accessible.name: noteText.text
            TemText {
                id: noteText
                Accessible.ignored: true
                anchors.fill: parent
                anchors.margins: 10
                text: Tr.send.text_sheet_empty
                textStyle: TembrelText.BodyMd
                color: AppTheme.palette.inverseText
                wrapMode: Text.Wrap
            }
            Timer {
                id: emptyTimer
                interval: 2000
                onTriggered: emptyNote.visible = false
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
