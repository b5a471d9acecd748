import QtQuick
import QtQuick.Controls.Basic
import Tembrel.Ui

// The vertical scroll bar of the application's lists and scroll views. A screen reader reads a scroll bar's
// place from its value within its range, which Qt's own bar leaves at 0..0: here the range is 0 to 100 while the
// content is taller than the view (0..0 when it all fits), and the value is how far down the view stands.
ScrollBar {
    id: bar

    readonly property bool scrollable: size < 1
    readonly property real minimumValue: 0
    readonly property real maximumValue: scrollable ? 100 : 0
    readonly property real value: scrollable ? Math.round(Math.max(0, Math.min(1, position / (1 - size))) * 100) : 0

    orientation: Qt.Vertical
    Accessible.role: Accessible.ScrollBar
}
