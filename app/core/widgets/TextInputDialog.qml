import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tembrel.Ui

// A one-field input dialog. `finished` carries the trimmed text on confirm (possibly empty) or undefined on
// cancel and dismissal, and is emitted once however many times the dialog is closed.
TemDialog {
    id: dialog

    property string hint
    property string body
    property string confirmLabel
    property string errorText
    property string initialValue
    property int inputMethodHints: Qt.ImhNone
    property string labelText
    property int maxLength: -1
    property bool obscureText: false
    property bool selectAll: false

    property bool _done: false
    signal finished(var result)

    function finish(result) {
        if (_done)
            return
        _done = true
        finished(result)
        close()
    }
    function confirm() { finish(field.text.trim()) }
    function cancel() { finish(undefined) }

    maxWidth: 440

    onOpened: {
        field.forceActiveFocus()
        if (selectAll)
            field.selectAll()
        else
            field.cursorPosition = field.text.length
    }
    onClosed: finish(undefined)

    contentItem: ColumnLayout {
        spacing: 0

        TemText {
            text: dialog.title
            textStyle: TembrelText.TitleMd
            color: AppTheme.palette.primaryText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.bottomMargin: 16
        }
        TemText {
            visible: dialog.body.length > 0
            text: dialog.body
            textStyle: TembrelText.BodyMd
            color: AppTheme.secondaryText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.bottomMargin: 12
        }
        TemText {
            visible: dialog.labelText.length > 0
            text: dialog.labelText
            textStyle: TembrelText.LabelMd
            color: field.activeFocus ? AppTheme.primary : AppTheme.secondaryText
            Layout.bottomMargin: 6
        }
        TemTextField {
            id: field
            objectName: "inputField"
            text: dialog.initialValue
            placeholderText: dialog.hint
            Accessible.name: dialog.labelText.length > 0 ? dialog.labelText : dialog.title
            hasError: dialog.errorText.length > 0
            echoMode: dialog.obscureText ? TextInput.Password : TextInput.Normal
            passwordCharacter: "\u2022"
            maximumLength: dialog.maxLength > 0 ? dialog.maxLength : 32767
            inputMethodHints: dialog.inputMethodHints | (dialog.obscureText ? Qt.ImhSensitiveData | Qt.ImhNoPredictiveText : 0)
            Layout.fillWidth: true
            onAccepted: dialog.confirm()
        }
        RowLayout {
            visible: dialog.errorText.length > 0 || dialog.maxLength > 0
            Layout.fillWidth: true
            Layout.topMargin: 6
            TemText {
                text: dialog.errorText
                textStyle: TembrelText.BodySm
                color: AppTheme.error
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            TemText {
                visible: dialog.maxLength > 0
                text: field.length + "/" + dialog.maxLength
                textStyle: TembrelText.BodySm
                color: AppTheme.palette.mutedText
            }
        }
        RowLayout {
            spacing: 8
            Layout.topMargin: 24
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            TemButton {
                objectName: "cancelButton"
                kind: TemButton.Flat
                text: Tr.common.cancel
                onClicked: dialog.cancel()
            }
            TemButton {
                objectName: "confirmButton"
                kind: TemButton.Filled
                text: dialog.confirmLabel.length > 0 ? dialog.confirmLabel : Tr.common.save
                onClicked: dialog.confirm()
            }
        }
    }
}
