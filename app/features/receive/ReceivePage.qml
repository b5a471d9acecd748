import QtQuick
import Tembrel.Ui
import Tembrel.Features.Receive

// The consent screen's page.
Rectangle {
    id: page

    required property ReceiveViewModel viewModel

    color: AppTheme.pageBackground

    AppTopBar {
        id: bar
        width: parent.width
        title: ""
        leading: Component {
            TemIconButton {
                objectName: "backButton"
                icon_: Icons.arrowBack
                tooltip: Tr.common.back
                onClicked: page.viewModel.back()
            }
        }
    }
    TemText {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 24
        text: Tr.receive.awaiting_full
        textStyle: TembrelText.BodyLg
        color: AppTheme.palette.secondaryText
        wrapMode: Text.Wrap
    }
}
