import QtQuick
import QtQuick.Layouts
import Tembrel.Ui

// An introductory slide: its illustration (the items it is given), a title and a text, centred.
Item {
    id: slide

    property string title
    property string subtitle
    // The most height an illustration may take: all the slide leaves beside its title and text, so it shrinks
    // only on windows too short for it.
    readonly property real artRoom: Math.max(0, height - artGap - column.spacing * 2 - titleText.implicitHeight
                                                - subtitleText.implicitHeight)
    readonly property real artGap: 24
    default property alias illustration: art.data

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(520, parent.width - 48)
        spacing: 8
        Item {
            id: art
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: slide.artGap
        }
        TemText {
            id: titleText
            text: slide.title
            textStyle: TembrelText.HeadlineLgMobile
            color: AppTheme.palette.primaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        TemText {
            id: subtitleText
            text: slide.subtitle
            textStyle: TembrelText.BodyLg
            color: AppTheme.secondaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}
