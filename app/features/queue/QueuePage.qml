import QtQuick
import Tembrel.Ui
import Tembrel.Features.Queue

// The transfer queue's page.
Rectangle {
    id: page

    required property QueueViewModel viewModel

    color: AppTheme.pageBackground

    AppTopBar {
        id: bar
        width: parent.width
        title: Tr.queue.title
    }
}
