import QtQuick
import QtQuick.Layouts
import Tembrel.Ui

// An introductory slide: an icon in a faint accent circle, a title and a text, centred.
Item {
    id: slide

    property string glyph
    property string title
    property string subtitle
    property real ring: 160

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(520, parent.width - 48)
        spacing: 8
        Rectangle {
            readonly property real side: Math.min(slide.ring, slide.height * 0.45)
            implicitWidth: side
            implicitHeight: side
            radius: side / 2
            color: AppTheme.palette.accentTint
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 24
            TemIcon {
                anchors.centerIn: parent
                icon: slide.glyph
                size: parent.side * 0.4
                color: AppTheme.palette.accent
            }
        }
        TemText {
            text: slide.title
            textStyle: TembrelText.HeadlineLgMobile
            color: AppTheme.palette.primaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        TemText {
            text: slide.subtitle
            textStyle: TembrelText.BodyLg
            color: AppTheme.secondaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}
