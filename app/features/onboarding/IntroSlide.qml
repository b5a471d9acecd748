import QtQuick
import QtQuick.Layouts
import Tembrel.Ui

// An introductory slide: its illustration (the items it is given), a title and a text, centred.
Item {
    id: slide

    property string title
    property string subtitle
    // The most height an illustration may take, so that title and text still fit on short windows.
    readonly property real artRoom: height * 0.45
    default property alias illustration: art.data

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(520, parent.width - 48)
        spacing: 8
        Item {
            id: art
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 24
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
