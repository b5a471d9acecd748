pragma Singleton
import QtQuick
import QtQuick.Controls.Basic

// The one way screens and the notice layer open their sheets and dialogs: the popup is made from its component
// over `parent` with `properties`, opened, and destroyed once it has closed. Gives the popup, so the caller can
// connect to it.
QtObject {
    function open(component: Component, parent: Item, properties: var): Popup {
        const popup = component.createObject(parent, properties === undefined ? {} : properties) as Popup
        popup.closed.connect(popup.destroy)
        popup.open()
        return popup
    }
}
