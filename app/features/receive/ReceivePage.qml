import QtQuick
import Tembrel.Ui
import Tembrel.Features.Receive

// The consent screen: a card over a blurred, dimmed still of the page behind it.
Item {
    id: page

    required property ReceiveViewModel viewModel
    // The page underneath, which stays created while this one shows; none draws the plain page colour.
    property Item backdropSource: null

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
        visible: !backdrop.ready
    }
    BackdropBlur {
        id: backdrop
        objectName: "receiveBackdrop"
        anchors.fill: parent
        source: page.backdropSource
        sigma: 12
        // The page behind changes its colours with the theme; the still follows.
        Connections {
            target: AppTheme
            function onChanged() { backdrop.refresh() }
        }
    }
    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: 0.2
    }
    // Taps on the dimmed area reach nothing below.
    MouseArea {
        anchors.fill: parent
    }

    Column {
        objectName: "emptyBackdrop"
        visible: !page.viewModel.hasRequest
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        spacing: 16
        TemIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            icon: Icons.download
            size: 56
            color: AppTheme.palette.accent
        }
        TemText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Tr.receive.awaiting_full
            textStyle: TembrelText.BodyLg
            color: AppTheme.dark ? AppTheme.palette.primaryText : "white"
            wrapMode: Text.Wrap
        }
    }

    ReceiveModal {
        objectName: "receiveModal"
        visible: page.viewModel.hasRequest
        viewModel: page.viewModel
        anchors.centerIn: parent
        width: Math.min(380, parent.width - 32)
        height: Math.min(implicitHeight, 720, parent.height - 32)
    }
}
