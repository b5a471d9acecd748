import QtQuick
import Tembrel.Ui
import Tembrel.Features.Settings

// The trusted devices' page.
Rectangle {
    id: page

    required property TrustedDevicesViewModel viewModel

    color: AppTheme.pageBackground

    AppTopBar {
        id: bar
        width: parent.width
        title: Tr.trusted_devices.title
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
