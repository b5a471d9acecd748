import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tembrel.Ui

// The pill of the notice layer: centred at the top of the window, above dialogs. An error with a detail text is
// interactive: a tap asks for the error dialog with that detail.
Popup {
    id: pill

    property string message
    property bool success: false
    property bool error: false
    property string detail
    property real safeTop: 0

    readonly property bool interactive: error && detail.length > 0

    signal detailRequested()
    readonly property color fill: error ? AppTheme.palette.error : (success ? AppTheme.palette.accent : AppTheme.palette.card)
    readonly property color edge: error ? AppTheme.palette.error : AppTheme.border
    readonly property color ink: error ? "white" : (success ? AppTheme.onPrimary : AppTheme.palette.primaryText)
    readonly property string glyph: error ? Icons.error : (success ? Icons.checkCircle : "")

    parent: T.Overlay.overlay
    modal: false
    dim: false
    focus: false
    closePolicy: Popup.NoAutoClose
    z: 1000
    padding: 0
    width: Math.min(420, (parent ? parent.width : 420) - 32, body.implicitWidth)
    height: body.implicitHeight
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: safeTop + 12

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 160; easing.type: Easing.OutCubic }
        NumberAnimation { property: "y"; from: pill.safeTop; to: pill.safeTop + 12; duration: 200; easing.type: Easing.OutCubic }
    }

    background: Item {
        // Elevation 8: two soft layers below the pill.
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.bottomMargin: -6
            anchors.leftMargin: -2
            anchors.rightMargin: -2
            radius: height / 2
            color: AppTheme.palette.floatingShadow
        }
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 1
            anchors.bottomMargin: -2
            radius: height / 2
            color: AppTheme.palette.floatingShadowNear
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: pill.fill
            border.width: 1
            border.color: pill.edge
        }
    }

    Component.onCompleted: WidgetSupport.hideAccessiblePopup(pill)

    contentItem: Item {
        // The one node a screen reader announces as the notice shows; pressing it opens the detail, as a tap does.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: pill.message
        Accessible.onPressAction: if (pill.interactive) pill.detailRequested()
        Row {
            id: body
            readonly property real textRoom: Math.min(420, (pill.parent ? pill.parent.width : 420) - 32)
                                             - leftPadding - rightPadding - spacing * 2
                                             - (leading.visible ? leading.width : 0) - (chevron.visible ? chevron.width : 0)
            anchors.centerIn: parent
            leftPadding: 18
            rightPadding: 18
            topPadding: 10
            bottomPadding: 10
            spacing: 8
            TemIcon {
                id: leading
                visible: pill.glyph.length > 0
                icon: pill.glyph
                size: 18
                color: "white"
                anchors.verticalCenter: parent.verticalCenter
            }
            TemText {
                id: label
                objectName: "pillMessage"
                Accessible.ignored: true
                width: Math.min(implicitWidth, body.textRoom)
                text: pill.message
                textStyle: TembrelText.LabelMd
                size: 13
                weight: Font.DemiBold
                lineHeightMode: Text.FixedHeight
                lineHeight: 17
                color: pill.ink
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                anchors.verticalCenter: parent.verticalCenter
            }
            TemIcon {
                id: chevron
                objectName: "pillChevron"
                visible: pill.interactive
                icon: Icons.chevronRight
                size: 18
                color: pill.ink
                opacity: 0.85
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: pill.interactive
            cursorShape: pill.interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: pill.detailRequested()
        }
    }
}
