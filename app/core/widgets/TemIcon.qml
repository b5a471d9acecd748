import QtQuick
import Tembrel.Ui

// One glyph of the outlined symbol font; `filled` draws the heavier cut used for selected states.
Text {
    property string icon
    property real size: 24
    property bool filled: false

    text: icon
    font.family: TembrelText.iconFamily
    font.pixelSize: size
    font.weight: filled ? Font.Bold : Font.Normal
    textFormat: Text.PlainText
    color: AppTheme.primary
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
}
