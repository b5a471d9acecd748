import QtQuick
import QtQuick.Controls.Basic
import Tembrel.Ui

// A round icon-only button; its tooltip is also its accessible name.
AbstractButton {
    id: control

    property string icon_
    property string tooltip
    property color color: AppTheme.palette.primaryText

    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Accessible.onPressAction: control.clicked()

    ToolTip.visible: hovered && tooltip.length > 0
    ToolTip.text: tooltip
    ToolTip.delay: 600

    FocusRing {
        shapeRadius: control.width / 2
        onActivated: control.clicked()
    }

    background: Rectangle {
        radius: width / 2
        color: control.down ? AppTheme.withAlpha(control.color, 0.14)
                            : control.hovered ? AppTheme.withAlpha(control.color, 0.07)
                                              : "transparent"
    }
    contentItem: TemIcon {
        icon: control.icon_
        size: 24
        color: control.color
    }
}
