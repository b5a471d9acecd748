import QtQuick
import QtQuick.Controls.Basic
import Tembrel.Ui
import Tembrel.Features.Queue

// The transfer queue: filters, the sort toggle, and one tile per transfer.
Rectangle {
    id: page

    required property QueueViewModel viewModel

    color: AppTheme.pageBackground

    AppTopBar {
        id: bar
        width: parent.width
        title: Tr.queue.title
        // Qt 6.4 cannot make bound components (pragma ComponentBehavior: Bound) in a Loader or a list's header or
        // footer, so this file's components reach the page's ids through their context.
        // qmllint disable unqualified
        leading: Component {
            TemIconButton {
                objectName: "backButton"
                icon_: Icons.arrowBack
                tooltip: Tr.common.back
                onClicked: page.viewModel.back()
            }
        }
        // qmllint enable unqualified
        actions: [
            TemIconButton {
                objectName: "clearButton"
                visible: page.viewModel.canClear
                icon_: Icons.clearAll
                tooltip: Tr.queue.clear_all
                onClicked: page.viewModel.clearFinished()
            },
            ThemeButton {
                onClicked: page.viewModel.toggleTheme()
            }
        ]
    }

    Item {
        id: content
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 800)

        Flickable {
            id: filters
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: 8
            // Room above and below the pills for the focus ring.
            height: filterRow.height + 8
            contentWidth: filterRow.width + 32
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Row {
                id: filterRow
                x: 16
                y: 4
                spacing: 8
                Repeater {
                    model: [Tr.queue.filter_all, Tr.queue.filter_active, Tr.queue.filter_sent,
                            Tr.queue.filter_received]
                    // qmllint disable unqualified
                    FilterPill {
                        required property string modelData
                        required property int index
                        objectName: "filter" + index
                        anchors.verticalCenter: parent.verticalCenter
                        label: modelData
                        selected: page.viewModel.filterIndex === index
                        onTapped: page.viewModel.filterIndex = index
                    }
                    // qmllint enable unqualified
                }
                Rectangle {
                    width: 1
                    height: 24
                    color: AppTheme.border
                    anchors.verticalCenter: parent.verticalCenter
                }
                TemIconButton {
                    objectName: "sortButton"
                    anchors.verticalCenter: parent.verticalCenter
                    icon_: page.viewModel.sortCompletedFirst ? Icons.arrowDownward : Icons.arrowUpward
                    tooltip: page.viewModel.sortCompletedFirst ? Tr.queue.tooltip_sort_completed
                                                               : Tr.queue.tooltip_sort_recent
                    onClicked: page.viewModel.toggleSort()
                }
            }
        }

        ListView {
            id: list
            objectName: "queueList"
            anchors.top: filters.bottom
            anchors.topMargin: 8
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            visible: !page.viewModel.empty
            clip: true
            spacing: 8
            leftMargin: 16
            rightMargin: 16
            bottomMargin: 16
            model: page.viewModel.rows
            boundsBehavior: Flickable.StopAtBounds
            onMovementStarted: page.viewModel.scrolling = true
            onMovementEnded: page.viewModel.scrolling = false
            ScrollBar.vertical: TemScrollBar {
                policy: ScrollBar.AlwaysOn
                interactive: true
            }
            ListTabOrder { view: list }
            // qmllint disable unqualified
            delegate: TransferTile {
                width: list.width - list.leftMargin - list.rightMargin
                viewModel: page.viewModel
            }
            // qmllint enable unqualified
        }

        Column {
            objectName: "emptyQueue"
            visible: page.viewModel.empty
            anchors.centerIn: list
            width: Math.min(parent.width - 48, 420)
            spacing: 12
            TemIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                icon: Icons.transfers
                size: 64
                color: AppTheme.palette.mutedText
            }
            TemText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: Tr.queue.empty_title
                textStyle: TembrelText.TitleMd
                color: AppTheme.palette.primaryText
                wrapMode: Text.Wrap
            }
            TemText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: Tr.queue.empty_body
                textStyle: TembrelText.BodyMd
                color: AppTheme.secondaryText
                wrapMode: Text.Wrap
            }
        }
    }
}
