import QtQuick
import Tembrel.Ui

// Text in one of the application's styles. Always plain text: texts from peers must never be read as markup.
// A screen reader reads it as static text.
Text {
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    property int textStyle: TembrelText.BodyMd
    property int weight: -1
    property real size: -1
    // NaN keeps the style's own spacing.
    property real letterSpacing: NaN

    font: {
        const styled = TembrelText.font(textStyle, weight, size)
        if (!isNaN(letterSpacing))
            styled.letterSpacing = letterSpacing
        return styled
    }
    lineHeightMode: TembrelText.lineHeight(textStyle, size) > 0 ? Text.FixedHeight : Text.ProportionalHeight
    lineHeight: TembrelText.lineHeight(textStyle, size) > 0 ? TembrelText.lineHeight(textStyle, size) : 1
    textFormat: Text.PlainText
    color: AppTheme.palette.primaryText
    verticalAlignment: Text.AlignVCenter
}
