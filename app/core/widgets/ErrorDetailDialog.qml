import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tembrel.Ui

// Shows an error's log, selectable, and copies it to the clipboard.
TemDialog {
    id: dialog

    title: Tr.common.error_detail_title
    property string detail

    // The detail is on the clipboard and the dialog is still shown.
    signal copied()

    function copyDetail() {
        WidgetSupport.copyToClipboard(detail)
        if (dialog.visible)
            copied()
    }

    maxWidth: 560
    maxHeight: Math.min(560, (parent ? parent.height : 592) - 32)

    contentItem: ColumnLayout {
        spacing: 16

        RowLayout {
            spacing: 14
            Layout.fillWidth: true
            Rectangle {
                implicitWidth: 44
                implicitHeight: 44
                radius: 22
                color: AppTheme.withAlpha(AppTheme.palette.error, 0.12)
                TemIcon {
                    anchors.centerIn: parent
                    icon: Icons.error
                    size: 24
                    color: AppTheme.palette.error
                }
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                TemText {
                    text: dialog.title
                    textStyle: TembrelText.TitleMd
                    size: 18
                    color: AppTheme.palette.primaryText
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                TemText {
                    text: Tr.common.error_detail_subtitle
                    textStyle: TembrelText.BodySm
                    color: AppTheme.secondaryText
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: log.implicitHeight + 2
            Layout.minimumHeight: 48
            radius: 10
            color: AppTheme.insetFill
            border.width: 1
            border.color: AppTheme.border

            TemScrollView {
                id: scroller
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                contentWidth: availableWidth
                ScrollBar.vertical.policy: log.implicitHeight > scroller.height + 0.5 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff

                TextEdit {
                    id: log
                    objectName: "errorLog"
                    width: scroller.availableWidth
                    padding: 12
                    text: dialog.detail
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: AppTheme.text
                    selectionColor: AppTheme.withAlpha(AppTheme.primary, 0.35)
                    font.family: TembrelText.monoFamily
                    // 11.5 points: pixel sizes are whole, so the size is given in the screen's points.
                    font.pointSize: 11.5 * 72 / (Screen.logicalPixelDensity * 25.4)
                    Component.onCompleted: WidgetSupport.setLineHeight(textDocument, 1.5, 11.5)
                    onTextChanged: WidgetSupport.setLineHeight(textDocument, 1.5, 11.5)
                }
            }
        }

        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            TemButton {
                objectName: "copyButton"
                kind: TemButton.Outlined
                iconGlyph: Icons.copy
                text: Tr.common.copy_logs
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: dialog.copyDetail()
            }
            TemButton {
                objectName: "closeButton"
                kind: TemButton.Filled
                text: Tr.common.close
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: dialog.close()
            }
        }
    }
}
