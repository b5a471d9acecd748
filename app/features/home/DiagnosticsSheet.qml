pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tembrel.Ui

// A peer's connection diagnostics, as they stood when the sheet opened: `report` is {name, rows: [{label, value}]}.
TemSheet {
    id: sheet

    property var report: ({name: "", rows: []})
    readonly property real rowHeight: 40

    title: Tr.home.diagnostic_title

    contentItem: ColumnLayout {
        spacing: 12
        TemText {
            text: sheet.title
            textStyle: TembrelText.TitleMd
            color: AppTheme.palette.primaryText
            Layout.fillWidth: true
            elide: Text.ElideRight
        }
        TemText {
            objectName: "diagnosticName"
            text: sheet.report.name
            textStyle: TembrelText.BodyMd
            color: AppTheme.secondaryText
            Layout.fillWidth: true
            elide: Text.ElideRight
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            // Known from the row count at once, so the sheet slides to its full height.
            implicitHeight: sheet.report.rows.length * (sheet.rowHeight + 1) - 1
            radius: 12
            color: "transparent"
            border.width: 1
            border.color: AppTheme.border
            Column {
                id: rows
                width: parent.width
                Repeater {
                    model: sheet.report.rows
                    delegate: Column {
                        id: line
                        required property var modelData
                        required property int index
                        width: rows.width
                        Rectangle {
                            visible: line.index > 0
                            width: parent.width
                            height: 1
                            color: AppTheme.border
                        }
                        RowLayout {
                            objectName: "diagnosticRow"
                            width: parent.width
                            height: sheet.rowHeight
                            spacing: 12
                            TemText {
                                Layout.leftMargin: 14
                                text: line.modelData.label
                                textStyle: TembrelText.BodyMd
                                color: AppTheme.secondaryText
                            }
                            TemText {
                                objectName: "diagnosticValue"
                                Layout.fillWidth: true
                                Layout.rightMargin: 14
                                horizontalAlignment: Text.AlignRight
                                text: line.modelData.value
                                textStyle: TembrelText.Mono
                                size: 12
                                color: AppTheme.palette.primaryText
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }
        }
    }
}
