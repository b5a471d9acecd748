import QtQuick
import QtQuick.Controls.Basic
import Tembrel.Shell

// A stack view that shows the pages of a PageStackModel: it keeps the pages the model keeps, pushes, pops or
// replaces the rest, and hands the pages that left back to the model once they are out of sight.
StackView {
    id: stack

    required property PageStackModel model

    function sync(keep, animate) {
        const pages = stack.model.pageItems()
        const fresh = pages.slice(keep)
        if (fresh.length === 0) {
            if (stack.depth > keep)
                stack.pop(stack.get(keep - 1), animate ? StackView.PopTransition : StackView.Immediate)
        } else if (keep >= stack.depth) {
            stack.push(fresh, animate ? StackView.PushTransition : StackView.Immediate)
        } else {
            stack.replace(keep === 0 ? null : stack.get(keep), fresh,
                          animate ? StackView.ReplaceTransition : StackView.Immediate)
        }
        if (!stack.busy)
            stack.model.releaseRetired()
    }

    Component.onCompleted: sync(0, false)
    onBusyChanged: if (!busy) stack.model.releaseRetired()

    Connections {
        target: stack.model
        function onPagesChanged(keep, animate) { stack.sync(keep, animate) }
    }
}
