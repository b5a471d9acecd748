import QtQuick
import Tembrel.Ui
import Tembrel.Features.Onboarding

// The first-start page.
Rectangle {
    id: page

    required property OnboardingViewModel viewModel

    color: AppTheme.pageBackground

    TembrelWordmark {
        anchors.centerIn: parent
    }
    TemButton {
        objectName: "finishButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 48
        text: Tr.common.ok
        onClicked: page.viewModel.finish()
    }
}
