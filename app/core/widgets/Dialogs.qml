pragma Singleton
import QtQuick
import Tembrel.Ui

// Opens the shared dialogs over the window of a context item. Each dialog is destroyed once it has closed.
QtObject {
    readonly property Component _errorDetail: Component { ErrorDetailDialog {} }
    readonly property Component _textInput: Component { TextInputDialog {} }

    function _open(component, context, properties) {
        const host = WidgetSupport.windowContentItem(context)
        if (!host)
            return null
        const dialog = component.createObject(host, properties)
        dialog.closed.connect(function() { dialog.destroy() })
        dialog.open()
        return dialog
    }

    // The error log dialog; its `closed` signal tells when it has gone.
    function showErrorDetail(context, detail) {
        return _open(_errorDetail, context, { detail: detail })
    }

    // options: title, hint and the optional backgroundColor, body, confirmLabel, errorText, initialValue,
    // inputMethodHints, labelText, maxLength, obscureText, selectAll. onResult receives the trimmed text, or
    // undefined when the user cancels or dismisses the dialog.
    function showTextInputDialog(context, options, onResult) {
        const properties = Object.assign({}, options)
        const dialog = _open(_textInput, context, properties)
        if (dialog && onResult)
            dialog.finished.connect(onResult)
        return dialog
    }
}
