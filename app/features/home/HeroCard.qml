import QtQuick
import Tembrel.Ui
import Tembrel.Features.Home

// The hero card: the animated network map behind the title, the count of nodes, and this device's alias under
// an accent dot. `animated` false holds the map at `frozenT` (screenshots, pixel checks).
Rectangle {
    id: hero

    property int peerCount: 0
    property string subtitle
    property string alias
    property bool animated: true
    property real frozenT: 0

    implicitHeight: 180
    radius: 16
    border.width: 1
    border.color: AppTheme.border
    clip: true
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: AppTheme.palette.heroWash }
        GradientStop { position: 1; color: AppTheme.palette.card }
    }

    NetworkMapPainter {
        id: map
        objectName: "networkMap"
        anchors.fill: parent
        anchors.margins: 1
        accent: AppTheme.palette.accent
        dark: AppTheme.dark
        t: hero.animated ? sweep.value : hero.frozenT

        QtObject {
            id: sweep
            property real value: 0
            property NumberAnimation loop: NumberAnimation {
                target: sweep
                property: "value"
                from: 0
                to: 1
                duration: 12000
                loops: Animation.Infinite
                running: hero.animated && hero.visible
            }
        }
    }

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 20
        spacing: 2
        TemText {
            width: parent.width
            text: Tr.home.network_map
            textStyle: TembrelText.TitleMd
            color: AppTheme.palette.primaryText
            elide: Text.ElideRight
        }
        TemText {
            objectName: "heroSubtitle"
            width: parent.width
            text: hero.subtitle
            textStyle: TembrelText.LabelMd
            color: AppTheme.secondaryText
            elide: Text.ElideRight
        }
    }

    // Placed 60 % of the way down from the centre line: the column's own point at that fraction meets the card's.
    Column {
        id: identity
        anchors.horizontalCenter: parent.horizontalCenter
        y: 0.8 * (hero.height - height)
        width: Math.min(520, hero.width - 40)
        spacing: 8
        Rectangle {
            id: dot
            anchors.horizontalCenter: parent.horizontalCenter
            width: 18
            height: 18
            radius: 9
            color: AppTheme.palette.accent
            Rectangle {
                anchors.centerIn: parent
                width: 32
                height: 32
                radius: 16
                z: -1
                color: AppTheme.withAlpha(AppTheme.palette.accent, 0.20)
            }
        }
        TemText {
            id: aliasText
            objectName: "heroAlias"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: hero.alias
            textStyle: TembrelText.LabelMd
            weight: Font.DemiBold
            color: AppTheme.palette.primaryText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            // A soft plate keeps the map's nodes and links from running through the letters.
            Rectangle {
                z: -1
                x: (parent.width - parent.contentWidth) / 2 - 8
                y: -2
                width: parent.contentWidth + 16
                height: parent.contentHeight + 4
                radius: 8
                color: AppTheme.withAlpha(AppTheme.palette.card, 0.85)
            }
        }
    }
}
