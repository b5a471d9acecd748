import QtQuick
import Tembrel.Ui
import Tembrel.Shell

// The application root: the theme of its view model, and the root stack of pages. Snack bars show over it.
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

    Component.onCompleted: {
        viewModel.messenger = root
        // The theme shown at start comes at once; every later change moves the colours over 200 ms.
        AppTheme.transitionDuration = 200
    }
}
