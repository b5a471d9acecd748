import QtQuick
import Tembrel.Ui
import Tembrel.Features.Send

// The send screen's page.
Rectangle {
    id: page

    required property SendViewModel viewModel

    color: AppTheme.pageBackground

    AppTopBar {
        id: bar
        width: parent.width
        title: Tr.send.title
        leading: Component {
            TemIconButton {
                objectName: "backButton"
                icon_: Icons.arrowBack
                tooltip: Tr.common.back
                onClicked: page.viewModel.back()
            }
        }
    }
}
