import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tembrel.Ui
import Tembrel.Features.Settings

// The open-source licences: the application's name and version, then one row per licence note; a row opens the
// note's full text in place of the list, and back returns to the list, then to the settings.
Rectangle {
    id: page

    required property LicencesViewModel viewModel
    readonly property bool showsText: viewModel.openedIndex >= 0

    color: AppTheme.pageBackground

    AppTopBar {
        id: bar
        z: 1
        width: parent.width
        title: page.showsText ? page.viewModel.openedName : Tr.settings.open_source_licenses
        // Qt 6.4 cannot make bound components (pragma ComponentBehavior: Bound) in a Loader, so this file's
        // components reach the page's ids through their context.
        // qmllint disable unqualified
        leading: Component {
            TemIconButton {
                objectName: "backButton"
                icon_: Icons.arrowBack
                tooltip: Tr.common.back
                onClicked: page.viewModel.leave()
            }
        }
        // qmllint enable unqualified
    }

    Flickable {
        id: list
        objectName: "licenceList"
        visible: !page.showsText
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentHeight: content.implicitHeight + 24 + 48
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: TemScrollBar {}

        ColumnLayout {
            id: content
            y: 24
            x: Math.round((list.width - width) / 2)
            width: Math.min(800, list.width - 32)
            spacing: 16

            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                TembrelWordmark {
                    Layout.alignment: Qt.AlignHCenter
                }
                TemText {
                    text: Tr.settings.version + " " + Tr.settings.version_value
                    textStyle: TembrelText.Mono
                    size: 13
                    color: AppTheme.secondaryText
                    Layout.alignment: Qt.AlignHCenter
                }
                TemText {
                    text: Tr.settings.licenses_intro
                    textStyle: TembrelText.BodyMd
                    color: AppTheme.secondaryText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: rows.implicitHeight + 2
                radius: 12
                color: AppTheme.palette.card
                border.width: 1
                border.color: AppTheme.border
                clip: true

                Column {
                    id: rows
                    x: 1
                    y: 1
                    width: parent.width - 2
                    Repeater {
                        model: page.viewModel.entries
                        // qmllint disable unqualified
                        delegate: Column {
                            id: slot
                            required property var modelData
                            required property int index
                            width: rows.width
                            Rectangle {
                                visible: slot.index > 0
                                x: 16
                                width: parent.width - 32
                                height: 1
                                color: AppTheme.border
                            }
                            SettingsActionRow {
                                objectName: "licenceRow"
                                width: parent.width
                                title: slot.modelData.name
                                value: slot.modelData.licence
                                onTapped: page.viewModel.openEntry(slot.index)
                            }
                        }
                        // qmllint enable unqualified
                    }
                }
            }
        }
    }

    Flickable {
        id: reader
        objectName: "licenceText"
        visible: page.showsText
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentHeight: text.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: TemScrollBar {}

        // A new text starts at its top.
        Connections {
            target: page.viewModel
            function onOpenedChanged() {
                reader.contentY = 0
            }
        }

        TemText {
            id: text
            y: 24
            x: Math.round((reader.width - width) / 2)
            width: Math.min(800, reader.width - 32)
            text: page.viewModel.openedText
            textStyle: TembrelText.Mono
            size: 12
            color: AppTheme.palette.primaryText
            wrapMode: Text.Wrap
        }
    }
}
