import QtQuick
import Tembrel.Ui

// One glyph of the outlined symbol font; `filled` draws it from the filled face, for selected states.
Text {
    property string icon
    property real size: 24
    property bool filled: false

    text: icon
    font.family: filled ? TembrelText.filledIconFamily : TembrelText.iconFamily
    font.pixelSize: size
    textFormat: Text.PlainText
    color: AppTheme.primary
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
}
