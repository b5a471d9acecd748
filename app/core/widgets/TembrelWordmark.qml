import QtQuick
import Tembrel.Ui

// The product name in the word-mark face, sized by the window's width, in the accent colour.
TemText {
    property real scale_: 1.0
    readonly property int fullSize: TembrelText.scaledWordmarkSize(Window.width > 0 ? Window.width : 0)

    text: Tr.app_name
    textStyle: TembrelText.Wordmark
    size: Math.round(fullSize * scale_)
    color: AppTheme.palette.accent
}
