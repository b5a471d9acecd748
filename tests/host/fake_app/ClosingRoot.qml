import QtQuick

// Closes its window as a person would, once the window is on screen.
FakeRoot {
    id: root

    Timer {
        interval: 50
        repeat: true
        running: true
        onTriggered: {
            if (root.Window.window !== null && root.Window.window.visible)
                root.Window.window.close();
        }
    }
}
