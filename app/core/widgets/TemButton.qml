import QtQuick
import QtQuick.Controls.Basic
import Tembrel.Ui

// The application's button: filled in the accent colour, outlined, or as plain text.
Button {
    id: control

    enum Kind { Filled, Outlined, Flat }
    property int kind: TemButton.Filled
    property string iconGlyph
    property color accent: AppTheme.palette.accent

    readonly property color foreground: kind === TemButton.Filled
                                        ? AppTheme.onPrimary
                                        : (kind === TemButton.Outlined ? AppTheme.palette.primaryText : accent)

    implicitHeight: 44
    // A button that cannot be used now looks it.
    opacity: enabled ? 1 : 0.5
    leftPadding: 18
    rightPadding: 18
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    // This Qt's Button ignores the accessibility press action.
    Accessible.onPressAction: control.clicked()

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        TemIcon {
            visible: control.iconGlyph.length > 0
            icon: control.iconGlyph
            size: 18
            color: control.foreground
            anchors.verticalCenter: parent.verticalCenter
        }
        TemText {
            Accessible.ignored: true
            text: control.text
            textStyle: TembrelText.LabelMd
            weight: Font.DemiBold
            size: 14
            color: control.foreground
            elide: Text.ElideRight
            anchors.verticalCenter: parent.verticalCenter
        }
        }
    }

    FocusRing {
        shapeRadius: 12
        onActivated: control.clicked()
    }

    background: Rectangle {
        id: plate
        // Pressing and hovering move these over 120 ms; the colours themselves follow the theme.
        property real darkening: control.down ? 1.15 : (control.hovered ? 1.05 : 1.0)
        property real wash: control.down ? 0.14 : (control.hovered ? 0.07 : 0)
        Behavior on darkening { NumberAnimation { duration: 120 } }
        Behavior on wash { NumberAnimation { duration: 120 } }
        radius: 12
        color: control.kind === TemButton.Filled
               ? Qt.darker(control.accent, plate.darkening)
               : AppTheme.withAlpha(control.accent, plate.wash)
        border.width: control.kind === TemButton.Outlined ? 1 : 0
        border.color: AppTheme.border
    }
}
