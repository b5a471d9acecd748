pragma Singleton
import QtQml

// Code points of the outlined symbol icon font.
QtObject {
    readonly property string home: "\ue88a"
    readonly property string transfers: "\ue8d5"
    readonly property string settings: "\ue8b8"
    readonly property string smartphone: "\ue32c"
    readonly property string laptop: "\ue31e"
    readonly property string desktop: "\ue30c"
    readonly property string tablet: "\ue32f"
    readonly property string screen: "\ue333"
    readonly property string chevronRight: "\ue5cc"
    readonly property string schedule: "\ue8b5"
    readonly property string document: "\ue873"
    readonly property string image: "\ue3f4"
    readonly property string video: "\ue04b"
    readonly property string audioFile: "\ueb82"
    readonly property string close: "\ue5cd"
    readonly property string error: "\ue000"
    readonly property string checkCircle: "\ue86c"
    readonly property string copy: "\ue14d"
    readonly property string folder: "\ue2c7"
    readonly property string send: "\ue163"
    readonly property string arrowBack: "\ue5c4"
    readonly property string info: "\ue88e"
    readonly property string add: "\ue145"
    readonly property string addLink: "\ue178"
    readonly property string refresh: "\ue5d5"
    readonly property string lightMode: "\ue518"
    readonly property string darkMode: "\ue51c"
    readonly property string hub: "\ue9f4"
}
