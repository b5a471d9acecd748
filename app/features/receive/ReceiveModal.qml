import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tembrel.Ui
import Tembrel.Features.Receive

// The card of one consent request: who sends what, accept or reject, and whether to remember the sender.
Rectangle {
    id: card

    required property ReceiveViewModel viewModel

    // The first answer, or the last one going backwards.
    function focusAnswers(forward) {
        if (forward)
            acceptButton.forceActiveFocus(Qt.TabFocusReason)
        else
            (remember.visible ? remember : rejectButton).forceActiveFocus(Qt.BacktabFocusReason)
    }

    // Who sends what scrolls when the card cannot hold it; the answers below it stay on the card.
    implicitHeight: content.implicitHeight + answers.implicitHeight + 24 + 16 + 24
    radius: 20
    color: AppTheme.palette.card
    border.width: 1
    border.color: AppTheme.border
    clip: true

    Flickable {
        id: scroller
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: answers.top
        anchors.leftMargin: 24
        anchors.rightMargin: 12
        anchors.topMargin: 24
        anchors.bottomMargin: 16
        clip: true
        contentHeight: content.implicitHeight
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: TemScrollBar {
            width: 8
            policy: scroller.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        ColumnLayout {
            id: content
            // A gutter of its own for the scroll bar, whether or not there is one: a width that followed the scroll
            // bar would move the layout under itself as the card's height settles.
            width: scroller.width - 12
            spacing: 12

            DeviceAvatar {
                Layout.alignment: Qt.AlignHCenter
                size: 64
                deviceType: card.viewModel.deviceType
            }
            TembrelWordmark {
                Layout.alignment: Qt.AlignHCenter
                scale_: 0.6
            }
            TemText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: Tr.receive.from.toUpperCase()
                textStyle: TembrelText.LabelCaps
                color: AppTheme.palette.mutedText
            }
            TemText {
                objectName: "senderName"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: card.viewModel.senderName
                textStyle: TembrelText.TitleMd
                color: AppTheme.palette.primaryText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            TemText {
                visible: card.viewModel.deviceModel.length > 0
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: card.viewModel.deviceModel
                textStyle: TembrelText.Mono
                size: 12
                color: AppTheme.secondaryText
                elide: Text.ElideRight
            }
            Rectangle {
                objectName: "trustedBadge"
                visible: card.viewModel.trusted
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: badgeRow.implicitWidth + 20
                implicitHeight: badgeRow.implicitHeight + 8
                radius: height / 2
                color: AppTheme.palette.accentTint
                Row {
                    id: badgeRow
                    anchors.centerIn: parent
                    spacing: 6
                    TemIcon {
                        icon: Icons.verified
                        size: 16
                        color: AppTheme.palette.accent
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    TemText {
                        text: Tr.receive.trusted_badge
                        textStyle: TembrelText.LabelSm
                        weight: Font.DemiBold
                        color: AppTheme.palette.accent
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
            TemText {
                Layout.fillWidth: true
                Layout.topMargin: 4
                horizontalAlignment: Text.AlignHCenter
                text: card.viewModel.headline
                textStyle: TembrelText.HeadlineLgMobile
                size: 22
                color: AppTheme.palette.primaryText
                wrapMode: Text.Wrap
            }
            TemText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: card.viewModel.summary
                textStyle: TembrelText.BodyMd
                color: AppTheme.secondaryText
            }
            Repeater {
                model: card.viewModel.files
                FileItem {
                    required name
                    required subtitle
                    required kind
                    Layout.fillWidth: true
                }
            }
            TemText {
                visible: card.viewModel.overflowText.length > 0
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: card.viewModel.overflowText
                textStyle: TembrelText.BodySm
                color: AppTheme.palette.mutedText
            }
        }
    }

    ColumnLayout {
        id: answers
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        spacing: 12

        // The page below stays drawn and would take the focus next: Tab goes round the answers instead.
        TemButton {
            id: acceptButton
            objectName: "acceptButton"
            KeyNavigation.backtab: remember.visible ? remember : rejectButton
            Layout.fillWidth: true
            text: Tr.receive.accept
            kind: TemButton.Filled
            onClicked: card.viewModel.accept(card.viewModel.sessionId)
        }
        TemButton {
            id: rejectButton
            objectName: "rejectButton"
            KeyNavigation.tab: remember.visible ? remember : acceptButton
            Layout.fillWidth: true
            text: Tr.receive.reject
            kind: TemButton.Outlined
            onClicked: card.viewModel.reject(card.viewModel.sessionId)
        }
        CheckBox {
            id: remember
            objectName: "rememberBox"
            visible: !card.viewModel.trusted
            KeyNavigation.tab: acceptButton
            Layout.fillWidth: true
            checked: card.viewModel.rememberDevice
            // However the box is ticked (pointer, keyboard, a screen reader's toggle action), the view model holds
            // what it shows.
            onCheckedChanged: card.viewModel.rememberDevice = checked
            text: Tr.receive.remember_device
            Accessible.name: text
            Accessible.onPressAction: toggle()
            indicator: Rectangle {
                x: remember.leftPadding
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 20
                implicitHeight: 20
                radius: 5
                color: remember.checked ? AppTheme.palette.accent : "transparent"
                border.width: remember.checked ? 0 : 2
                border.color: AppTheme.secondaryText
                FocusRing {
                    target: remember
                    shapeRadius: 5
                    onActivated: remember.toggle()
                }
                TemIcon {
                    anchors.centerIn: parent
                    visible: remember.checked
                    icon: Icons.check
                    size: 16
                    color: AppTheme.onPrimary
                }
            }
            contentItem: TemText {
                Accessible.ignored: true
                leftPadding: remember.indicator.width + 10
                text: remember.text
                textStyle: TembrelText.BodySm
                color: AppTheme.secondaryText
                wrapMode: Text.Wrap
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
