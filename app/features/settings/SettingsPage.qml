import QtQuick
import Tembrel.Ui
import Tembrel.Features.Settings

// The settings' page.
Rectangle {
    id: page

    required property SettingsViewModel viewModel

    color: AppTheme.pageBackground

    AppTopBar {
        id: bar
        width: parent.width
        title: Tr.settings.title
    }
}
