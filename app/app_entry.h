#pragma once

// The contract between the host and the application library (plain C, so the host needs nothing of the library
// but this header).

// The application library's entry point as the host's engine calls it.
//
// assetDir: the absolute asset folder (fonts and other bundled files).
// argc/argv: the host's command-line arguments without the program name, as the user gave them (UTF-8; an
// argument that is not valid UTF-8 arrives as an empty text in its place); the application reads none of them.
// Returns the URL of the root component (valid for the life of the process), or null when the application
// cannot start.
#define TEMBREL_APP_ENTRY_NAME "tembrel_app_main"

extern "C" {
typedef const char *(*TembrelAppEntry)(const char *assetDir, int argc, const char *const *argv);
}

// The native plug-ins the host registers before the root component loads. Each publishes one channel object (a
// QObject) as a dynamic property of the QML engine named TEMBREL_PLUGIN_PROPERTY_PREFIX followed by the plug-in's
// registration name; the application finds a channel by that name only, and a missing property means the plug-in
// is not there. Channels live as long as the engine.
#define TEMBREL_PLUGIN_PROPERTY_PREFIX "tembrel.plugin."

// Drop receiver. Signals, all emitted on the event loop while the drag goes on:
//   entered()                                 a drag carrying URLs came over the window
//   left()                                    it left without dropping
//   dropped(QStringList paths, QPointF position)
//       the local file paths in drop order (an empty text for each URL that is not a local file) and the drop
//       position in logical pixels of the window. Nothing dropped is fetched or opened.
#define TEMBREL_DROP_PLUGIN_NAME "drop_receiver"

// Picker. Invokable: quint64 open(int kind) starts a request and returns its id; the signal
// answered(quint64 request, QStringList paths) answers it exactly once, in a later turn: the chosen local paths,
// or an empty list when the user cancelled.
#define TEMBREL_PICKER_PLUGIN_NAME "file_picker"

enum TembrelPickerKind {
    TEMBREL_PICK_FILES = 0,  // several files of any type
    TEMBREL_PICK_FOLDER = 1, // one folder
    TEMBREL_PICK_MEDIA = 2,  // several images and videos
    TEMBREL_PICK_IMAGE = 3,  // one image
};
