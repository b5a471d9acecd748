import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tembrel.Ui
import Tembrel.Shell

// The shell page: the current tab's page above the tab bar. A new tab's page fades in while rising from 4 % of
// its height (220 ms); the page it replaces goes the reverse way (180 ms).
Rectangle {
    id: shell

    required property ShellViewModel viewModel

    objectName: "shellScaffold"
    color: AppTheme.pageBackground

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageStack {
            id: tabs
            objectName: "shellStack"
            model: shell.viewModel.stack
            clip: true
            Layout.fillWidth: true
            Layout.fillHeight: true

            readonly property Transition tabIn: Transition {
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 220; easing.type: Easing.OutCubic }
                NumberAnimation { property: "y"; from: tabs.height * 0.04; to: 0; duration: 220; easing.type: Easing.OutCubic }
            }
            readonly property Transition tabOut: Transition {
                NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 180; easing.type: Easing.InCubic }
                NumberAnimation { property: "y"; from: 0; to: tabs.height * 0.04; duration: 180; easing.type: Easing.InCubic }
            }
            pushEnter: tabIn
            replaceEnter: tabIn
            pushExit: Transition {}
            replaceExit: tabOut
            popEnter: Transition {}
            popExit: tabOut
        }

        AppBottomNav {
            objectName: "bottomNav"
            tabs: shell.viewModel.tabs
            currentIndex: shell.viewModel.tabIndex
            onTabTapped: index => shell.viewModel.tapTab(index)
            Layout.fillWidth: true
        }
    }
}
