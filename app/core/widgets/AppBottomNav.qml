pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tembrel.Ui

// The shell's tab bar: the tabs it is given ({icon: a name of Icons, label}), evenly spread, 80 points high over a
// top border.
Rectangle {
    id: nav

    property var tabs: []
    property int currentIndex: 0
    property real bottomInset: 0
    signal tabTapped(int index)

    implicitHeight: 80 + bottomInset
    implicitWidth: 360
    color: AppTheme.pageBackground

    // A faint shadow above the bar, then its top border.
    Rectangle {
        anchors.bottom: parent.top
        width: parent.width
        height: 6
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: AppTheme.palette.barShadow }
        }
    }
    Rectangle {
        width: parent.width
        height: 1
        color: AppTheme.border
    }

    RowLayout {
        anchors.fill: parent
        anchors.bottomMargin: nav.bottomInset
        spacing: 0

        Repeater {
            model: nav.tabs
            delegate: Item {
                id: tab
                required property var modelData
                required property int index
                readonly property bool selected: index === nav.currentIndex

                objectName: "tab" + index
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.label
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.onPressAction: nav.tabTapped(tab.index)
                Layout.fillWidth: true
                Layout.fillHeight: true

                Rectangle {
                    anchors.centerIn: parent
                    width: content.implicitWidth + 40
                    height: content.implicitHeight + 12
                    radius: 16
                    // The selection moves over 150 ms; the colours themselves follow the theme.
                    property real selection: tab.selected ? 1 : 0
                    Behavior on selection { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
                    id: tabPill
                    objectName: "tabPill"
                    color: AppTheme.mix("transparent", AppTheme.palette.selectedTabTint, tabPill.selection)

                    FocusRing {
                        target: tab
                        shapeRadius: tabPill.radius
                        onActivated: nav.tabTapped(tab.index)
                    }

                    Column {
                        id: content
                        anchors.centerIn: parent
                        spacing: 2
                        TemIcon {
                            objectName: "tabIcon"
                            anchors.horizontalCenter: parent.horizontalCenter
                            icon: Icons[tab.modelData.icon]
                            size: 22
                            filled: tab.selected
                            color: tab.selected ? AppTheme.palette.accent : AppTheme.palette.mutedText
                        }
                        TemText {
                            Accessible.ignored: true
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: tab.modelData.label
                            textStyle: TembrelText.LabelMd
                            weight: tab.selected ? Font.Bold : Font.Medium
                            color: tab.selected ? AppTheme.palette.accent : AppTheme.palette.mutedText
                        }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: nav.tabTapped(tab.index)
                }
            }
        }
    }
}
