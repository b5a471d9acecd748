import QtQuick
import Tembrel.Ui

// The transfer progress bar in the current theme's colours.
TemProgressBarItem {
    implicitHeight: 10
    implicitWidth: 200
    dark: AppTheme.dark
}
