import QtQuick
import QtQuick.Controls.Basic
import Tembrel.Shell

// A stack view that shows the pages of a PageStackModel: it keeps the pages the model keeps, pushes, pops or
// replaces the rest, and hands the pages that left back to the model once they are out of sight.
// A page that takes a `backdropSource` is see-through: when it is on top it is laid over the stack view instead
// of pushed on it, so the page below stays created and shown, and is handed to it as its backdrop.
StackView {
    id: stack

    required property PageStackModel model

    function seeThrough(page) {
        return page !== null && "backdropSource" in page
    }

    // Lays the see-through pages at the top of `pages` over the stack view, each over the one before it, and
    // hides those that left; gives the number of pages below them, which the stack view holds.
    function layOver(pages) {
        let opaque = pages.length
        while (opaque > 0 && stack.seeThrough(pages[opaque - 1]))
            --opaque
        const over = pages.slice(opaque)
        let below = opaque > 0 ? pages[opaque - 1] : null
        for (let index = 0; index < overlays.children.length; ++index) {
            const child = overlays.children[index]
            if (over.indexOf(child) < 0) {
                child.anchors.fill = undefined
                child.visible = false
            }
        }
        for (const page of over) {
            page.parent = overlays
            page.anchors.fill = overlays
            page.backdropSource = below
            page.visible = true
            below = page
        }
        return opaque
    }

    function sync(keep, animate) {
        const pages = stack.model.pageItems()
        const opaque = stack.layOver(pages)
        keep = Math.min(keep, opaque)
        const fresh = pages.slice(keep, opaque)
        if (fresh.length === 0) {
            if (keep === 0)
                stack.clear(animate ? StackView.PopTransition : StackView.Immediate)
            else if (stack.depth > keep)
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
    onBusyChanged: {
        if (busy)
            return
        // A page the stack view has just popped may be see-through again, and the view hides what it pops.
        stack.layOver(stack.model.pageItems())
        stack.model.releaseRetired()
    }

    Connections {
        target: stack.model
        function onPagesChanged(keep, animate) { stack.sync(keep, animate) }
    }

    // Above every page the stack view holds.
    Item {
        id: overlays
        anchors.fill: parent
        z: 1
    }
}
