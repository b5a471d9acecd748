import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tembrel.Ui

// What stands in for a page that could not be made: a dark red panel with the report, which can be selected
// and copied. Its own text style and left-to-right direction, so it depends on nothing above it.
Rectangle {
    id: view

    required property string report

    objectName: "errorView"
    color: "#7F1D1D"
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    readonly property color ink: "#FECACA"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: Tr.common.error_widget_title
            color: view.ink
            font.family: TembrelText.interFamily
            font.pixelSize: 18
            font.bold: true
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: Tr.common.error_widget_instruction
            color: view.ink
            font.family: TembrelText.interFamily
            font.pixelSize: 12
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Rectangle {
            color: "#450A0A"
            border.width: 1
            border.color: "#EF4444"
            radius: 4
            Layout.fillWidth: true
            Layout.fillHeight: true

            TemScrollView {
                id: scroller
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                contentWidth: availableWidth

                TextEdit {
                    id: reportText
                    objectName: "errorReport"
                    width: scroller.availableWidth
                    padding: 10
                    text: view.report
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    persistentSelection: true
                    wrapMode: TextEdit.WrapAnywhere
                    color: view.ink
                    selectionColor: "#B91C1C"
                    selectedTextColor: "white"
                    font.family: TembrelText.monoFamily
                    font.pixelSize: 11
                    Component.onCompleted: WidgetSupport.setLineHeight(textDocument, 1.4, font.pixelSize)
                    onTextChanged: WidgetSupport.setLineHeight(textDocument, 1.4, font.pixelSize)
                    Accessible.role: Accessible.EditableText
                    Accessible.name: Tr.common.error_widget_title

                    // The usual selection menu: copy what is selected, or select everything.
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: contextMenu.popup()
                    }
                    TemMenu {
                        id: contextMenu
                        MenuItem {
                            objectName: "copyReport"
                            text: Tr.common.copy
                            Accessible.name: text
                            Accessible.onPressAction: triggered()
                            onTriggered: {
                                if (reportText.selectedText.length === 0)
                                    reportText.selectAll()
                                reportText.copy()
                            }
                        }
                    }
                }
            }
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: "Tembrel v" + Tr.settings.version_value
            color: Qt.rgba(1, 1, 1, 0.4)
            font.family: TembrelText.interFamily
            font.pixelSize: 11
            Layout.alignment: Qt.AlignHCenter
        }
    }
}
