import QtQuick

// Refuses to let its window close, as an application with unsaved work might.
FakeRoot {
    id: root

    Connections {
        target: root.Window.window
        function onClosing(close) {
            close.accepted = false;
        }
    }
}
