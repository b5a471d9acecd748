import QtQuick
import Tembrel.Ui

// The keyboard side of a control, placed inside the shape it rings: `target` (the parent unless given) takes the
// focus in the Tab chain, Space, Enter and Return on it emit `activated` and the menu key `menuRequested`, and
// while it has the focus a ring in the focus colour shows round the parent. The control connects `activated` to
// the action its click and its accessibility press run. `inset` draws the ring just inside the shape, for shapes
// that a clipping card or a tight row holds edge to edge.
Rectangle {
    id: ring

    property Item target: parent
    property bool inset: false
    // The corner radius of the shape ringed; the ring keeps its curve at its own distance.
    property real shapeRadius: 0
    // Off, the control leaves the Tab chain.
    property bool active: true
    // Off, the control only takes the focus and answers its own keys (a slider's arrows).
    property bool pressKeys: true
    signal activated()
    signal menuRequested()

    readonly property real gap: inset ? -2 : 3

    readonly property KeyActivation keys: KeyActivation {
        target: ring.target
        enabled: ring.active
        pressKeys: ring.pressKeys
        onActivated: ring.activated()
        onMenuRequested: ring.menuRequested()
    }

    objectName: "focusRing"
    Accessible.ignored: true
    visible: ring.active && ring.target !== null && ring.target.activeFocus
    z: 1000
    anchors.fill: parent
    anchors.margins: -gap
    radius: shapeRadius > 0 ? Math.max(0, shapeRadius + gap) : 0
    color: "transparent"
    border.width: 2
    border.color: AppTheme.palette.focusRing
}
