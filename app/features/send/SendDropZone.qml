import QtQuick
import Tembrel.Ui

// Wraps the send screen's body: a tinted layer while something is dragged over the window, and while a drop is
// being taken in a layer that swallows every pointer event over a body that answers no key either.
Item {
    id: zone

    property bool dragging: false
    property bool processing: false
    default property alias content: body.data

    Item {
        id: body
        anchors.fill: parent
        // Disabled, its controls keep their focus for when the drop is in, and Tab passes them by meanwhile.
        enabled: !zone.processing
    }

    Rectangle {
        objectName: "dropOverlay"
        anchors.fill: parent
        visible: zone.dragging || zone.processing
        color: AppTheme.withAlpha(AppTheme.primary, zone.processing ? 0.18 : 0.28)
        border.width: 3
        border.color: AppTheme.primary

        Accessible.role: Accessible.StaticText
        Accessible.name: label.text

        // On a card of its own, so the text reads over whatever the page shows.
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 360)
            height: hint.implicitHeight + 48
            radius: 16
            color: AppTheme.card
            border.width: 1
            border.color: AppTheme.primary
        }
        Column {
            id: hint
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 360) - 48
            spacing: 12
            TemIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                icon: zone.processing ? Icons.hourglass : Icons.download
                size: 64
                color: AppTheme.primary
            }
            TemText {
                id: label
                Accessible.ignored: true
                width: parent.width
                text: zone.processing ? Tr.send.processing : Tr.send.drop_hint
                textStyle: TembrelText.TitleMd
                weight: Font.Bold
                color: AppTheme.palette.primaryText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }

        // While only dragging, input passes through to the page.
        MouseArea {
            objectName: "processingBlocker"
            anchors.fill: parent
            enabled: zone.processing
            hoverEnabled: zone.processing
            acceptedButtons: Qt.AllButtons
            preventStealing: true
            onWheel: (wheel) => { wheel.accepted = true }
        }
    }
}
