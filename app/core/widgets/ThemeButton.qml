import QtQuick
import Tembrel.Ui

// The top bar's theme button: the light-mode symbol while `dark` (the theme shown, unless the page says
// otherwise), else the dark-mode one, each with the tooltip that offers the other theme. The page's view model
// carries the action.
TemIconButton {
    property bool dark: AppTheme.dark

    objectName: "themeButton"
    icon_: dark ? Icons.lightMode : Icons.darkMode
    tooltip: dark ? Tr.settings.theme_change_to_light : Tr.settings.theme_change_to_dark
}
