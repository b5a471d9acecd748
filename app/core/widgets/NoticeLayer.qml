import QtQuick
import Tembrel.Ui

// The one place that draws what the notice board holds: the pill at the top, the snack bar at the bottom, the
// text dialogs of its questions and the error dialog a pill with a detail opens. It lies over the whole window at
// the root, so what it shows outlives the screen that asked for it.
Item {
    id: layer

    required property NoticeBoard board
    // How far above the window's bottom edge the next snack bar stands (above the tab bar inside the shell).
    property real snackBarBottomGap: 16

    // The pill and the snack bar drawn now, if any.
    readonly property TopPill shownPill: _pill
    readonly property SnackBar shownSnackBar: _snackBar

    property TopPill _pill: null
    property SnackBar _snackBar: null

    function _showPill() {
        if (_pill)
            _pill.destroy()
        _pill = null
        const notice = board.pill
        if (notice.serial === undefined)
            return
        const pill = pillComponent.createObject(layer, {
            message: notice.message,
            success: notice.success,
            error: notice.error,
            detail: notice.detail,
            safeTop: notice.topInset
        }) as TopPill
        pill.detailRequested.connect(() => layer.showErrorDetail(pill.detail))
        pill.open()
        _pill = pill
    }

    function _showSnackBar() {
        if (_snackBar)
            _snackBar.destroy()
        _snackBar = null
        const notice = board.snackBar
        if (notice.serial === undefined)
            return
        const bar = snackBarComponent.createObject(layer, {
            message: notice.message,
            bottomGap: snackBarBottomGap
        }) as SnackBar
        bar.open()
        _snackBar = bar
    }

    function _ask(question, options) {
        const dialog = Popups.open(textInputComponent, layer, options) as TextInputDialog
        dialog.finished.connect(result => layer.board.answer(question, result))
    }

    // The error dialog with an error's log; a tap on an error pill with a detail opens it.
    function showErrorDetail(detail) {
        const dialog = Popups.open(errorDetailComponent, layer, { detail: detail }) as ErrorDetailDialog
        dialog.copied.connect(() => layer.board.showPill(Tr.common.copied_to_clipboard, true))
        return dialog
    }

    anchors.fill: parent

    Component {
        id: pillComponent
        TopPill {}
    }
    Component {
        id: snackBarComponent
        SnackBar {}
    }
    Component {
        id: textInputComponent
        TextInputDialog { objectName: "textInputDialog" }
    }
    Component {
        id: errorDetailComponent
        ErrorDetailDialog {}
    }

    // The keyboard's way to an error's detail while its pill is shown: F6, the key that reaches a browser's notice
    // bar. While a dialog is open, the key is the dialog's.
    Shortcut {
        sequence: "F6"
        enabled: layer._pill !== null && layer._pill.interactive
        onActivated: layer.showErrorDetail(layer._pill.detail)
    }

    Connections {
        target: layer.board
        function onPillChanged() { layer._showPill() }
        function onSnackBarChanged() { layer._showSnackBar() }
        function onQuestionAsked(question, options) { layer._ask(question, options) }
    }

    Component.onCompleted: board.presented = true
    Component.onDestruction: {
        if (board)
            board.presented = false
    }
}
