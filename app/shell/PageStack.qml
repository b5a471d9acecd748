import QtQuick
import QtQuick.Controls.Basic
import Tembrel.Ui
import Tembrel.Shell

// A stack view that shows the pages of a PageStackModel: it keeps the pages the model keeps, pushes, pops or
// replaces the rest, and hands the pages that left back to the model once they are out of sight.
// A page that takes a `backdropSource` is see-through: when it is on top it is laid over the stack view instead
// of pushed on it, so the page below stays created and shown, and is handed to it as its backdrop. A see-through
// page with a `reveal` (0 gone, 1 shown) draws its own coming and going from it: an animated push raises it from
// 0, an animated pop lowers it to 0 before the page goes.
Item {
    id: stack

    required property PageStackModel model
    // Pages are moving: the stack view's own transitions, or a see-through page coming or going.
    readonly property bool busy: view.busy || moves.length > 0

    property alias pushEnter: view.pushEnter
    property alias pushExit: view.pushExit
    property alias popEnter: view.popEnter
    property alias popExit: view.popExit
    property alias replaceEnter: view.replaceEnter
    property alias replaceExit: view.replaceExit

    readonly property int revealDuration: 300
    readonly property int concealDuration: 250

    // The reveal animations running, as {page, animation}.
    property var moves: []

    function seeThrough(page) {
        return page !== null && "backdropSource" in page
    }

    function laidOver(page) {
        return page.parent === overlays && page.visible
    }

    function hide(page) {
        page.anchors.fill = undefined
        page.visible = false
    }

    function stopMove(page) {
        const running = stack.moves.filter(move => move.page === page)
        if (running.length === 0)
            return
        stack.moves = stack.moves.filter(move => move.page !== page)
        for (const move of running) {
            move.animation.stop()
            move.animation.destroy()
        }
    }

    // Moves the page's reveal to `to`, then calls `done`.
    function moveReveal(page, to, done) {
        stack.stopMove(page)
        const animation = revealAnimation.createObject(stack, {
            target: page,
            to: to,
            duration: to > 0 ? stack.revealDuration : stack.concealDuration
        })
        animation.finished.connect(() => {
            if (!stack.moves.some(move => move.animation === animation))
                return
            stack.moves = stack.moves.filter(move => move.animation !== animation)
            animation.destroy()
            done()
            stack.releaseIfSettled()
        })
        stack.moves = stack.moves.concat([{page: page, animation: animation}])
        animation.start()
    }

    // Lays the see-through pages at the top of `pages` over the stack view, each over the one before it, and
    // hides those that left (after their conceal when animated and they have left the stack); gives the number
    // of pages below them, which the stack view holds.
    function layOver(pages, animate) {
        let opaque = pages.length
        while (opaque > 0 && stack.seeThrough(pages[opaque - 1]))
            --opaque
        const over = pages.slice(opaque)
        let below = opaque > 0 ? pages[opaque - 1] : null
        for (let index = 0; index < overlays.children.length; ++index) {
            const child = overlays.children[index]
            if (over.indexOf(child) >= 0 || !child.visible || !child.enabled)
                continue
            if (animate && "reveal" in child && pages.indexOf(child) < 0) {
                // Gone from the stack: it fades out over the page now on top, and takes no more input.
                child.enabled = false
                stack.moveReveal(child, 0, () => stack.hide(child))
            } else {
                stack.stopMove(child)
                stack.hide(child)
            }
        }
        for (const page of over) {
            const entering = !stack.laidOver(page)
            page.parent = overlays
            page.anchors.fill = overlays
            page.backdropSource = below
            page.visible = true
            // The keyboard goes on in the page over the others, not in the ones it covers; a dialog or sheet still
            // open over them keeps it, and gives it to this page as it closes (below).
            if (entering && !WidgetSupport.inPopup(stack.Window.activeFocusItem))
                page.forceActiveFocus()
            if (entering && "reveal" in page) {
                if (animate) {
                    page.reveal = 0
                    stack.moveReveal(page, 1, () => {})
                } else {
                    page.reveal = 1
                }
            }
            below = page
        }
        return opaque
    }

    function releaseIfSettled() {
        // Read the parts: `busy` may not have followed the stack view yet inside its own change handler.
        if (!view.busy && stack.moves.length === 0)
            stack.model.releaseRetired()
    }

    // The see-through page laid over all the others, which the keyboard belongs to, or null.
    function front() {
        const pages = stack.pageList()
        const top = pages.length > 0 ? pages[pages.length - 1] : null
        return stack.seeThrough(top) && stack.laidOver(top) && top.enabled ? top : null
    }

    function within(item, ancestor) {
        for (let at = item; at !== null; at = at.parent) {
            if (at === ancestor)
                return true
        }
        return false
    }

    // Wherever the focus is moved (a dialog that closes gives it back to the control that opened it), it never
    // lands in a page that a see-through page covers: the page in front takes it.
    Connections {
        target: stack.Window.window
        function onActiveFocusItemChanged() {
            const focus = stack.Window.activeFocusItem
            const over = stack.front()
            if (over !== null && stack.within(focus, stack) && !stack.within(focus, over))
                over.forceActiveFocus()
        }
    }

    // The model's pages as a script array.
    function pageList() {
        return Array.from(stack.model.pageItems())
    }

    function sync(keep, animate) {
        const pages = stack.pageList()
        const opaque = stack.layOver(pages, animate)
        keep = Math.min(keep, opaque)
        const fresh = pages.slice(keep, opaque)
        if (fresh.length === 0) {
            if (keep === 0)
                view.clear(animate ? StackView.PopTransition : StackView.Immediate)
            else if (view.depth > keep)
                view.pop(view.get(keep - 1), animate ? StackView.PopTransition : StackView.Immediate)
        } else if (keep >= view.depth) {
            view.push(fresh, animate ? StackView.PushTransition : StackView.Immediate)
        } else {
            view.replace(keep === 0 ? null : view.get(keep), fresh,
                         animate ? StackView.ReplaceTransition : StackView.Immediate)
        }
        stack.releaseIfSettled()
    }

    Component.onCompleted: sync(0, false)

    Connections {
        target: stack.model
        function onPagesChanged(keep, animate) { stack.sync(keep, animate) }
    }

    Component {
        id: revealAnimation
        NumberAnimation {
            property: "reveal"
            easing.type: to > 0 ? Easing.OutCubic : Easing.InCubic
        }
    }

    StackView {
        id: view
        anchors.fill: parent
        onBusyChanged: {
            if (busy)
                return
            // A page the stack view has just popped may be see-through again, and the view hides what it pops.
            stack.layOver(stack.pageList(), false)
            stack.releaseIfSettled()
        }
    }

    // Above every page the stack view holds.
    Item {
        id: overlays
        anchors.fill: parent
        z: 1
    }
}
