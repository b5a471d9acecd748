import QtQuick

Rectangle {
    color: "#0686D4"

    Text {
        anchors.centerIn: parent
        text: "fake application"
        color: "white"
        font.pixelSize: 32
    }
}
