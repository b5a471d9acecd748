pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tembrel.Ui
import Tembrel.Features.Queue

// One transfer: who and what, how far, its controls while running, and its file tree when expanded.
Rectangle {
    id: tile

    required property QueueViewModel viewModel
    required property string rowId
    required property string title
    required property string subtitle
    required property bool failed
    required property bool running
    required property int deviceType
    required property var avatar
    required property string emoji
    required property string colorTag
    required property int dot
    required property real progress
    required property string bytesText
    required property string speedText
    required property string etaText
    required property string percentText
    required property bool expandable
    required property bool expanded
    required property bool paused
    required property bool cancelled
    required property var nodes

    readonly property color green: "#10B981"

    implicitHeight: body.implicitHeight + 32
    radius: 12
    color: AppTheme.palette.card
    border.width: 1
    border.color: AppTheme.border

    ColumnLayout {
        id: body
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Item {
            id: header
            objectName: "tileHeader"
            Layout.fillWidth: true
            implicitHeight: Math.max(44, headerText.implicitHeight)

            Accessible.role: tile.expandable ? Accessible.Button : Accessible.StaticText
            Accessible.name: tile.title
            Accessible.description: tile.subtitle
            Accessible.onPressAction: tile.viewModel.toggleRow(tile.rowId)

            DeviceAvatar {
                id: avatar
                size: 44
                deviceType: tile.deviceType
                imageData: tile.avatar
                emoji: tile.emoji
                colorTag: tile.colorTag
                anchors.verticalCenter: parent.verticalCenter
                Rectangle {
                    visible: tile.dot !== QueueViewModel.NoDot
                    width: 12
                    height: 12
                    radius: 6
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    color: tile.dot === QueueViewModel.FailedDot ? AppTheme.palette.error : tile.green
                    border.width: 2
                    border.color: AppTheme.palette.card
                    Rectangle {
                        visible: tile.dot === QueueViewModel.RunningDot
                        anchors.centerIn: parent
                        width: 20
                        height: 20
                        radius: 10
                        z: -1
                        color: tile.green
                        opacity: 0.25
                    }
                }
            }
            Column {
                id: headerText
                anchors.left: avatar.right
                anchors.leftMargin: 12
                anchors.right: chevron.visible ? chevron.left : parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                TemText {
                    Accessible.ignored: true
                    width: parent.width
                    text: tile.title
                    textStyle: TembrelText.LabelMd
                    weight: Font.DemiBold
                    size: 15
                    color: AppTheme.palette.primaryText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                TemText {
                    Accessible.ignored: true
                    width: parent.width
                    text: tile.subtitle
                    textStyle: TembrelText.Mono
                    size: 12
                    color: tile.failed ? AppTheme.palette.error : AppTheme.secondaryText
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: 2
                }
            }
            TemIcon {
                id: chevron
                visible: tile.expandable
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                icon: tile.expanded ? Icons.expandLess : Icons.expandMore
                color: AppTheme.palette.mutedText
            }
            FocusRing {
                active: tile.expandable
                shapeRadius: 8
                onActivated: tile.viewModel.toggleRow(tile.rowId)
            }
            MouseArea {
                anchors.fill: parent
                enabled: tile.expandable
                cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: tile.viewModel.toggleRow(tile.rowId)
            }
        }

        TemProgressBar {
            visible: tile.running
            Layout.fillWidth: true
            implicitHeight: 10
            value: tile.progress
            active: true
            held: tile.viewModel.scrolling
        }

        RowLayout {
            visible: tile.running
            Layout.fillWidth: true
            spacing: 6
            Repeater {
                model: [tile.bytesText, tile.speedText, tile.etaText]
                Rectangle {
                    required property string modelData
                    visible: modelData.length > 0
                    implicitWidth: chipText.implicitWidth + 16
                    implicitHeight: chipText.implicitHeight + 8
                    radius: height / 2
                    color: AppTheme.palette.accentTint
                    TemText {
                        id: chipText
                        anchors.centerIn: parent
                        text: parent.modelData
                        textStyle: TembrelText.Mono
                        size: 11
                        color: AppTheme.secondaryText
                    }
                }
            }
            Item { Layout.fillWidth: true }
            TemText {
                text: tile.percentText
                textStyle: TembrelText.Mono
                size: 13
                weight: Font.DemiBold
                color: AppTheme.palette.accent
            }
        }

        Row {
            visible: tile.running
            Layout.alignment: Qt.AlignRight
            spacing: 4
            TemIconButton {
                objectName: "pauseButton"
                enabled: !tile.cancelled
                opacity: enabled ? 1 : 0.4
                icon_: tile.paused ? Icons.play : Icons.pause
                tooltip: tile.paused ? Tr.transfer.resume : Tr.transfer.pause
                // One per running transfer: it says which one.
                Accessible.name: tooltip + ": " + tile.title
                onClicked: tile.viewModel.pauseOrResume(tile.rowId)
            }
            TemIconButton {
                objectName: "cancelButton"
                icon_: Icons.close
                color: AppTheme.palette.error
                tooltip: Tr.transfer.cancel
                Accessible.name: tooltip + ": " + tile.title
                onClicked: tile.viewModel.cancel(tile.rowId)
            }
        }

        Rectangle {
            visible: tile.expanded
            Layout.fillWidth: true
            implicitHeight: 1
            color: AppTheme.border
        }

        // The tree scrolls by itself once it is taller than a screenful, so a huge folder makes few lines.
        Item {
            visible: tile.expanded && tile.nodes !== null
            Layout.fillWidth: true
            implicitHeight: Math.min(tree.contentHeight, 360)

            ListView {
                id: tree
                objectName: "fileTree"
                anchors.fill: parent
                // Moved by the wheel below and its scroll bar: a Flickable of this Qt keeps the wheel at its ends.
                interactive: false
                clip: true
                ScrollBar.vertical: TemScrollBar {
                    policy: tree.contentHeight > tree.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
                }
                model: tile.nodes
                boundsBehavior: Flickable.StopAtBounds
                delegate: FileTreeLine {
                    width: tree.width
                    viewModel: tile.viewModel
                }
            }
            // The wheel scrolls the tree while it can move that way; at its ends the wheel goes on to the page.
            MouseArea {
                objectName: "fileTreeWheel"
                anchors.fill: parent
                acceptedButtons: Qt.NoButton
                onWheel: (wheel) => {
                    const step = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 120 * 48
                    const top = tree.originY
                    const bottom = tree.originY + Math.max(0, tree.contentHeight - tree.height)
                    const next = Math.max(top, Math.min(bottom, tree.contentY - step))
                    if (next === tree.contentY) {
                        wheel.accepted = false
                        return
                    }
                    tree.contentY = next
                }
            }
        }
    }
}
