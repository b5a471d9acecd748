import QtQuick
import QtQuick.Layouts
import Tembrel.Ui
import Tembrel.Features.Queue

// One line of a transfer's file tree: a folder (tap to open or close) or a file, with its share done.
Item {
    id: line

    required property QueueViewModel viewModel
    required property string rowId
    required property string name
    required property int depth
    required property bool isFolder
    required property bool expanded
    required property bool complete
    required property string sizeText
    required property string percentText
    required property real progress
    required property string etaText

    readonly property color green: "#10B981"

    implicitHeight: column.implicitHeight + 8

    Accessible.role: isFolder ? Accessible.Button : Accessible.StaticText
    Accessible.name: name
    // One node: its name, then its size, its share done and its time left; its texts are not said again.
    Accessible.description: (sizeText.length > 0 ? sizeText + ", " : "") + percentText
                            + (!complete && etaText.length > 0 ? ", " + etaText : "")
    Accessible.onPressAction: if (isFolder) viewModel.toggleFolder(rowId)

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 8 + 18 * line.depth
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            TemIcon {
                icon: line.isFolder ? (line.expanded ? Icons.folderOpen : Icons.folder) : Icons.document
                size: 18
                color: line.complete ? line.green : AppTheme.secondaryText
            }
            TemText {
                Accessible.ignored: true
                Layout.fillWidth: true
                text: line.name
                textStyle: TembrelText.Mono
                size: 12
                color: AppTheme.palette.primaryText
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            TemText {
                Accessible.ignored: true
                visible: line.sizeText.length > 0
                text: line.sizeText
                textStyle: TembrelText.Mono
                size: 11
                color: AppTheme.palette.mutedText
            }
            TemText {
                Accessible.ignored: true
                text: line.percentText
                textStyle: TembrelText.Mono
                size: 11
                weight: Font.DemiBold
                color: line.complete ? line.green : AppTheme.secondaryText
            }
            TemIcon {
                visible: line.isFolder
                icon: line.expanded ? Icons.expandLess : Icons.expandMore
                size: 18
                color: AppTheme.palette.mutedText
            }
        }
        TemProgressBar {
            visible: !line.complete
            Layout.fillWidth: true
            implicitHeight: 4
            value: line.progress
            active: false
        }
        TemText {
            Accessible.ignored: true
            visible: !line.complete && line.etaText.length > 0
            text: line.etaText
            textStyle: TembrelText.Mono
            size: 10
            color: AppTheme.palette.mutedText
        }
    }
    // The tree clips its lines: the ring stays inside the line.
    FocusRing {
        active: line.isFolder
        inset: true
        shapeRadius: 6
        onActivated: line.viewModel.toggleFolder(line.rowId)
    }
    MouseArea {
        anchors.fill: parent
        enabled: line.isFolder
        onClicked: line.viewModel.toggleFolder(line.rowId)
    }
}
