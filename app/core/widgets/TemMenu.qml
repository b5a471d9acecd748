import QtQuick
import QtQuick.Controls.Basic
import Tembrel.Ui

// The application's menu: a menu is a popup but not a PopupBase, so it counts itself in the shared popup count.
Menu {
    id: menu

    readonly property PopupCounter counter: PopupCounter { popup: menu }
}
