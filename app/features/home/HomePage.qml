import QtQuick
import QtQuick.Controls.Basic
import Tembrel.Ui
import Tembrel.Features.Background
import Tembrel.Features.Home

// The home screen: the network map with this device's alias, the scan state, one card per peer nearby (or the
// empty hint), the diagnostics of a peer on a long press, and the entries to adding a peer, sending and the
// settings. Peers' names and models are shown as plain text.
Rectangle {
    id: page

    required property HomeViewModel viewModel
    // False holds the map and the radar still at `frozenT`, so screenshots and pixel checks are stable.
    property bool animated: true
    property real frozenT: 0.3

    readonly property real contentWidth: Math.min(1200, width) - 40

    color: AppTheme.pageBackground

    function openDiagnostics(key) {
        const report = viewModel.diagnostics(key)
        if (report.rows === undefined)
            return null
        return Popups.open(diagnosticsComponent, page, {report: report}) as DiagnosticsSheet
    }

    Component {
        id: diagnosticsComponent
        DiagnosticsSheet {}
    }

    AppTopBar {
        id: bar
        z: 1
        width: parent.width
        showWordmark: true
        centered: true
        actions: [
            TemIconButton {
                objectName: "addPeerButton"
                icon_: Icons.addLink
                tooltip: Tr.home.add_peer_tooltip
                onClicked: page.viewModel.showAddPeerDialog()
            },
            ThemeButton {
                onClicked: page.viewModel.toggleTheme()
            },
            TemIconButton {
                objectName: "settingsButton"
                icon_: Icons.settings
                tooltip: Tr.home.open_settings
                onClicked: page.viewModel.openSettings()
            }
        ]
    }

    ListView {
        id: list
        objectName: "peerList"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        spacing: 8
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        model: page.viewModel.peers
        ScrollBar.vertical: TemScrollBar {}
        ListTabOrder { view: list }

        // Qt 6.4 cannot make bound components (pragma ComponentBehavior: Bound) in a Loader or a list's header or
        // footer, so this file's components reach the page's ids through their context.
        // qmllint disable unqualified
        header: Column {
            x: (list.width - width) / 2
            width: page.contentWidth
            topPadding: 20
            bottomPadding: 12
            spacing: 0

            BackgroundSetupBanner {
                model: page.viewModel.banner
            }
            HeroCard {
                objectName: "heroCard"
                width: parent.width
                peerCount: page.viewModel.peerCount
                subtitle: page.viewModel.heroSubtitle
                alias: page.viewModel.alias
                animated: page.animated
                frozenT: page.frozenT
            }
            Item {
                width: parent.width
                height: 64
                TemText {
                    anchors.left: parent.left
                    anchors.right: scanBadge.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: 6
                    text: Tr.home.title
                    textStyle: TembrelText.TitleMd
                    color: AppTheme.palette.primaryText
                    elide: Text.ElideRight
                }
                ScanningBadge {
                    id: scanBadge
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: 6
                    label: page.viewModel.badgeLabel
                    busy: page.viewModel.rescanBusy
                    onRescan: page.viewModel.rescan()
                }
            }
            TemText {
                objectName: "statusLine"
                width: parent.width
                text: page.viewModel.statusText
                textStyle: TembrelText.BodyMd
                color: AppTheme.secondaryText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
        }

        // The roles arrive as required properties of a plain cell, so they never shadow the card's own.
        delegate: Item {
            id: cell
            required property string rowId
            required property string name
            required property string subtitle
            required property int deviceType
            required property bool trusted
            required property var imageData
            required property string emoji
            required property string colorTag

            x: (list.width - width) / 2
            width: page.contentWidth
            height: card.implicitHeight

            DeviceCard {
                id: card
                objectName: "peerCard"
                anchors.fill: parent
                name: cell.name
                subtitle: cell.subtitle
                deviceType: cell.deviceType
                trusted: cell.trusted
                imageData: cell.imageData
                emoji: cell.emoji
                colorTag: cell.colorTag
                onTapped: page.viewModel.openPeer(cell.rowId)
                onLongPressed: page.openDiagnostics(cell.rowId)
            }
        }

        footer: Column {
            x: (list.width - width) / 2
            width: page.contentWidth
            topPadding: list.count > 0 ? 0 : 4
            EmptyHint {
                objectName: "emptyHint"
                width: parent.width
                visible: list.count === 0
                animated: page.animated
                frozenT: page.frozenT
            }
            // Room for the floating button below the last card.
            Item {
                width: 1
                height: 112
            }
        }
        // qmllint enable unqualified
    }

    AbstractButton {
        id: sendButton
        objectName: "sendButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        width: 56
        height: 56
        Accessible.role: Accessible.Button
        Accessible.name: Tr.send.title
        Accessible.onPressAction: sendButton.clicked()
        onClicked: page.viewModel.openSend()
        FocusRing {
            shapeRadius: 16
            onActivated: sendButton.clicked()
        }
        background: Rectangle {
            radius: 16
            color: sendButton.down ? Qt.darker(AppTheme.palette.accent, 1.15) : AppTheme.palette.accent
            Rectangle {
                z: -1
                anchors.fill: parent
                anchors.topMargin: 3
                anchors.bottomMargin: -3
                radius: parent.radius
                color: AppTheme.palette.buttonShadow
            }
        }
        contentItem: TemIcon {
            icon: Icons.add
            size: 28
            color: AppTheme.onPrimary
        }
    }
}
