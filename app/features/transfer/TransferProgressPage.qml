import QtQuick
import Tembrel.Ui
import Tembrel.Features.Transfer

// The transfer progress page.
Rectangle {
    id: page

    required property TransferProgressViewModel viewModel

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
}
