import QtQuick
import Tembrel.Ui
import Tembrel.Features.Home

// The home screen's page.
Rectangle {
    id: page

    required property HomeViewModel viewModel

    color: AppTheme.pageBackground

    AppTopBar {
        id: bar
        width: parent.width
        showWordmark: true
        centered: true
    }
    TemText {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 24
        text: Tr.home.title
        textStyle: TembrelText.TitleMd
        color: AppTheme.palette.primaryText
        elide: Text.ElideRight
    }
}
