import QtQuick
import Tembrel.Ui
import Tembrel.Shell

// The application root: the theme of its view model, the root stack of pages, and over them the notice layer
// with the application's pills, snack bars and dialogs.
Rectangle {
    id: root

    required property AppRootViewModel viewModel
    readonly property string currentPath: viewModel.currentPath

    objectName: "appRoot"
    color: AppTheme.pageBackground

    Binding {
        target: AppTheme
        property: "variant"
        value: root.viewModel.themeVariant
    }

    PageStack {
        objectName: "rootStack"
        anchors.fill: parent
        model: root.viewModel.stack
    }

    NoticeLayer {
        objectName: "noticeLayer"
        board: root.viewModel.notices
        snackBarBottomGap: root.viewModel.snackBarBottomGap
    }

    Component.onCompleted: {
        // The theme shown at start comes at once; every later change moves the colours over 200 ms.
        AppTheme.transitionDuration = 200
    }
}
