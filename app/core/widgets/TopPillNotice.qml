pragma Singleton
import QtQuick
import Tembrel.Ui

// The one transient notice at the top of the window. A new notice replaces the shown one at once and lasts its
// own full duration; an older notice's timer never removes a newer one.
QtObject {
    id: notices

    property int durationMs: 3000
    property var current: null

    readonly property Component _pill: Component { TopPill {} }
    readonly property Component _timer: Component {
        Timer { running: true; repeat: false }
    }

    function dismiss() {
        if (current) {
            current.destroy()
            current = null
        }
    }

    // options: { detail: string, error: bool, overlayOverride: Item }. Returns the pill, or null when the
    // context has no window to show it in.
    function show(context, message, success, options) {
        dismiss()
        const opts = options || {}
        const host = opts.overlayOverride || WidgetSupport.windowContentItem(context)
        if (!host)
            return null
        const pill = _pill.createObject(host, {
            message: message,
            success: !!success,
            error: !!opts.error,
            detail: opts.detail || ""
        })
        current = pill
        const timer = _timer.createObject(pill, { interval: durationMs })
        timer.triggered.connect(function() {
            if (notices.current === pill)
                notices.dismiss()
        })
        pill.open()
        return pill
    }
}
