import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tembrel.Ui
import Tembrel.Features.Send

// The send screen: the selector cards, the selection and its summary, the destination bar; files dropped on the
// window land in the drop zone around all of it.
Rectangle {
    id: page

    required property SendViewModel viewModel

    objectName: "sendPage"
    color: AppTheme.pageBackground

    Component.onCompleted: {
        viewModel.attachPage(page)
        // Qt 6.4 declares Qt.callLater as a QJSValue property, which qmllint cannot tell from a method.
        Qt.callLater(viewModel.selection.takePendingShare) // qmllint disable type
    }

    function openDevicePicker() {
        const model = viewModel.destinations.choose()
        if (model === null)
            return
        Popups.open(pickerSheet, page, { model: model })
    }
    function openTextSheet() {
        const sheet = Popups.open(textSheet, page, { notices: page.viewModel.notices }) as TextInputSheet
        sheet.submitted.connect(page.viewModel.selection.addText)
    }

    Component { id: pickerSheet; DevicePickerSheet {} }
    Component { id: textSheet; TextInputSheet {} }

    // Below the screen's top bar while it is shown: over the bar, a pill would crowd or cover its title.
    Binding {
        target: page.viewModel
        property: "pillTopInset"
        value: topBar.visible ? topBar.y + topBar.height : 0
    }

    AppTopBar {
        id: topBar
        objectName: "sendTopBar"
        width: parent.width
        title: Tr.send.title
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
            ThemeButton {
                onClicked: page.viewModel.toggleTheme()
            }
        ]
    }

    SendDropZone {
        id: dropZone
        objectName: "sendDropZone"
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        dragging: page.viewModel.selection.dragging
        processing: page.viewModel.selection.processing

        Item {
            width: Math.min(1200, parent.width)
            height: parent.height
            anchors.horizontalCenter: parent.horizontalCenter

            ListView {
                id: list
                objectName: "selectionList"
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: destinationBar.top
                clip: true
                spacing: 8
                leftMargin: 16
                rightMargin: 16
                topMargin: 16
                bottomMargin: 16
                model: page.viewModel.selection
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: TemScrollBar {}
                // The view makes its footer before its header; Tab follows the screen, the cards first.
                onHeaderItemChanged: WidgetSupport.placeAfter(footerItem, headerItem)
                onFooterItemChanged: WidgetSupport.placeAfter(footerItem, headerItem)

                // qmllint disable unqualified
                header: Column {
                    width: list.width - list.leftMargin - list.rightMargin
                    spacing: 0

                    Flow {
                        id: cards
                        objectName: "selectorCards"
                        readonly property int columns: page.viewModel.cardColumns(width)
                        readonly property real cardWidth: (width - (columns - 1) * spacing) / columns
                        width: parent.width
                        spacing: 8

                        Repeater {
                            model: [
                                { icon: Icons.photoLibrary, title: Tr.send.photos_videos, subtitle: Tr.send.photos_subtitle, action: "photos" },
                                { icon: Icons.document, title: Tr.send.files_label, subtitle: Tr.send.files_subtitle, action: "files" },
                                { icon: Icons.folder, title: Tr.send.folders_label, subtitle: Tr.send.folders_subtitle, action: "folder" },
                                { icon: Icons.textFields, title: Tr.send.text_label, subtitle: Tr.send.text_subtitle, action: "text" },
                                { icon: Icons.contentPaste, title: Tr.send.paste_label, subtitle: Tr.send.paste_subtitle, action: "paste" }
                            ]
                            delegate: SelectorCard {
                                required property var modelData
                                objectName: "card_" + modelData.action
                                width: cards.cardWidth
                                icon: modelData.icon
                                title: modelData.title
                                subtitle: modelData.subtitle
                                onTapped: {
                                    switch (modelData.action) {
                                    case "photos": page.viewModel.selection.pickPhotos(); break
                                    case "files": page.viewModel.selection.pickFiles(); break
                                    case "folder": page.viewModel.selection.pickFolder(); break
                                    case "text": page.openTextSheet(); break
                                    case "paste": page.viewModel.selection.pastePressed(); break
                                    }
                                }
                            }
                        }
                    }
                    Item { width: 1; height: 32 }
                    RowLayout {
                        width: parent.width
                        spacing: 12
                        TemText {
                            text: Tr.send.selected_items
                            textStyle: TembrelText.TitleMd
                            color: AppTheme.palette.primaryText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Rectangle {
                            objectName: "summaryPill"
                            implicitWidth: summaryText.implicitWidth + 24
                            implicitHeight: summaryText.implicitHeight + 10
                            radius: height / 2
                            color: AppTheme.palette.accentTint
                            Accessible.role: Accessible.StaticText
                            Accessible.name: summaryText.text
                            TemText {
                                id: summaryText
                                Accessible.ignored: true
                                anchors.centerIn: parent
                                text: page.viewModel.selection.summary
                                textStyle: TembrelText.LabelMd
                                weight: Font.DemiBold
                                color: AppTheme.palette.accent
                            }
                        }
                    }
                    Item { width: 1; height: 16 }
                }

                delegate: FileItem {
                    required property string rowId
                    required property var model
                    objectName: "selectionRow"
                    name: model.name
                    subtitle: model.subtitle
                    kind: model.kind
                    width: ListView.view.width - list.leftMargin - list.rightMargin
                    removable: true
                    onRemoveRequested: page.viewModel.selection.remove(rowId)
                }

                footer: Item {
                    width: list.width - list.leftMargin - list.rightMargin
                    height: page.viewModel.selection.hasItems ? 0 : emptyHint.height
                    Rectangle {
                        id: emptyHint
                        objectName: "emptyHint"
                        visible: !page.viewModel.selection.hasItems
                        width: parent.width
                        height: 140
                        radius: 12
                        color: hintArea.pressed ? AppTheme.palette.accentTint : "transparent"
                        border.width: 1
                        border.color: AppTheme.border
                        Accessible.role: Accessible.Button
                        Accessible.name: Tr.send.drag_or_tap_hint
                        Accessible.onPressAction: page.viewModel.selection.pickFiles()
                        Column {
                            anchors.centerIn: parent
                            width: parent.width - 32
                            spacing: 8
                            TemIcon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                icon: Icons.upload
                                size: 32
                                color: AppTheme.palette.mutedText
                            }
                            TemText {
                                Accessible.ignored: true
                                width: parent.width
                                text: Tr.send.drag_or_tap_hint
                                textStyle: TembrelText.BodyMd
                                color: AppTheme.secondaryText
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                            }
                        }
                        FocusRing {
                            shapeRadius: emptyHint.radius
                            onActivated: page.viewModel.selection.pickFiles()
                        }
                        MouseArea {
                            id: hintArea
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: page.viewModel.selection.pickFiles()
                        }
                    }
                }
                // qmllint enable unqualified
            }

            DestinationBar {
                id: destinationBar
                objectName: "destinationBar"
                viewModel: page.viewModel
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                onChooseRequested: page.openDevicePicker()
            }
        }
    }
}
