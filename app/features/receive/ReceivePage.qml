import QtQuick
import Tembrel.Ui
import Tembrel.Features.Receive

// The consent screen: a card over a blurred, dimmed still of the page behind it. It comes in with the blur and
// the dim fading in over the sharp page below while the card grows into place and fades in; it leaves the
// reverse way. The screen itself takes the focus as it shows and again with each new request, never one of the
// card's buttons, so a key meant for one request never answers the next.
Item {
    id: page

    required property ReceiveViewModel viewModel
    // The page underneath, which stays created while this one shows; none draws the plain page colour.
    property Item backdropSource: null
    // How far the screen has come in: 0 shows only the page below, 1 the whole screen. The stack moves it.
    property real reveal: 1
    readonly property string shownRequest: viewModel.sessionId

    // A dialog or sheet still open over the screen keeps the keyboard; a screen on its way out takes none.
    onShownRequestChanged: {
        if (page.enabled && page.viewModel.hasRequest && !WidgetSupport.inPopup(WidgetSupport.windowFocusItem(page)))
            page.forceActiveFocus()
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
        visible: !backdrop.ready
        opacity: page.reveal
    }
    BackdropBlur {
        id: backdrop
        objectName: "receiveBackdrop"
        anchors.fill: parent
        source: page.backdropSource
        sigma: 12
        opacity: page.reveal
        // The page behind changes its colours with the theme; the still follows.
        Connections {
            target: AppTheme
            function onChanged() { backdrop.refresh() }
        }
    }
    Rectangle {
        objectName: "receiveDim"
        anchors.fill: parent
        color: "black"
        opacity: 0.2 * page.reveal
    }
    // Taps on the dimmed area reach nothing below.
    MouseArea {
        anchors.fill: parent
    }

    Column {
        objectName: "emptyBackdrop"
        // Not on the way out either: the last answer empties the list just before the screen leaves.
        visible: !page.viewModel.hasRequest && page.enabled
        anchors.centerIn: parent
        opacity: page.reveal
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
            color: AppTheme.palette.backdropText
            wrapMode: Text.Wrap
        }
    }


    // The stack gives the screen the focus as it shows, so keys meant for the page below do nothing here; Tab goes
    // on into the answers, never to the page below, and nowhere while no request shows.
    Keys.onTabPressed: {
        if (modal.visible)
            modal.focusAnswers(true)
    }
    Keys.onBacktabPressed: {
        if (modal.visible)
            modal.focusAnswers(false)
    }

    ReceiveModal {
        id: modal
        objectName: "receiveModal"
        visible: page.viewModel.hasRequest
        viewModel: page.viewModel
        anchors.centerIn: parent
        width: Math.min(380, parent.width - 32)
        height: Math.min(implicitHeight, 720, parent.height - 32)
        opacity: page.reveal
        scale: 0.85 + 0.15 * page.reveal
    }
}
