pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tembrel.Ui
import Tembrel.Features.Onboarding

// The first-start page: two introductions and the set-up slide (emoji, name, colour), the page dots, the main
// button and skip. What is typed and chosen lives in the screen model, which also finishes.
Rectangle {
    id: page

    required property OnboardingViewModel viewModel
    readonly property OnboardingScreenModel screen: viewModel.screen
    readonly property bool lastSlide: slides.currentIndex === 2

    color: AppTheme.pageBackground

    function next() {
        if (lastSlide) {
            screen.finish()
            return
        }
        // The view's own move has its own pace and curve: the slides move 300 ms on an ease-out cubic, and the
        // index follows where they stop.
        const view = slides.contentItem as ListView
        slideMove.stop()
        slideMove.toIndex = slides.currentIndex + 1
        slideMove.from = view.contentX
        slideMove.to = view.originX + slideMove.toIndex * slides.width
        slideMove.start()
    }

    NumberAnimation {
        id: slideMove
        property int toIndex
        target: slides.contentItem
        property: "contentX"
        duration: 300
        easing.type: Easing.OutCubic
        onFinished: slides.currentIndex = toIndex
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 24
        anchors.bottomMargin: 24
        spacing: 24

        TembrelWordmark {
            Layout.alignment: Qt.AlignHCenter
        }

        SwipeView {
            id: slides
            objectName: "slides"
            // Tab goes through the slide's own controls; the view itself would only hand the focus back to the
            // control of its slide that had it last.
            activeFocusOnTab: false
            clip: true
            Layout.fillWidth: true
            Layout.fillHeight: true

            IntroSlide {
                id: slide1
                title: Tr.onboarding.slide1_title
                subtitle: Tr.onboarding.slide1_subtitle
                DevicesArt { side: Math.min(280, slide1.artRoom) }
            }
            IntroSlide {
                id: slide2
                title: Tr.onboarding.slide2_title
                subtitle: Tr.onboarding.slide2_subtitle
                ReceiveArt { side: Math.min(160, slide2.artRoom) }
            }
            Item {
                // The keyboard reaches the set-up only on its own slide, not through the slides beside it.
                enabled: SwipeView.isCurrentItem
                SetupCard {
                    screen: page.screen
                    anchors.centerIn: parent
                    width: Math.min(480, parent.width - 48)
                }
            }
        }

        Row {
            objectName: "pageDots"
            spacing: 4
            Layout.alignment: Qt.AlignHCenter
            Repeater {
                model: 3
                delegate: Rectangle {
                    required property int index
                    width: index === slides.currentIndex ? 24 : 8
                    height: 8
                    radius: 4
                    id: dot
                    property real current: index === slides.currentIndex ? 1 : 0
                    color: AppTheme.mix(AppTheme.border, AppTheme.palette.accent, dot.current)
                    Behavior on width { NumberAnimation { duration: 300 } }
                    Behavior on current { NumberAnimation { duration: 300 } }
                }
            }
        }

        TemButton {
            objectName: "mainButton"
            text: page.lastSlide ? Tr.onboarding.finish_setup : Tr.onboarding.get_started
            iconGlyph: page.lastSlide ? Icons.check : Icons.arrowForward
            enabled: !page.screen.finishing
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.alignment: Qt.AlignHCenter
            onClicked: page.next()
        }

        // A finish under way: waiting for the identity, then storing it.
        BusyIndicator {
            objectName: "finishBusy"
            running: page.screen.finishing
            visible: running
            implicitWidth: 28
            implicitHeight: 28
            palette.dark: AppTheme.palette.accent
            Accessible.name: Tr.common.loading
            Layout.alignment: Qt.AlignHCenter
        }

        TemButton {
            id: skipButton
            objectName: "skipButton"
            kind: TemButton.Flat
            text: Tr.onboarding.skip.toUpperCase()
            Accessible.name: Tr.onboarding.skip
            enabled: !page.screen.finishing
            Layout.alignment: Qt.AlignHCenter
            onClicked: page.screen.finish()
            contentItem: TemText {
                objectName: "skipLabel"
                Accessible.ignored: true
                text: skipButton.text
                textStyle: TembrelText.LabelSm
                weight: Font.Bold
                letterSpacing: 1.5
                color: skipButton.foreground
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
}
