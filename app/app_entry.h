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

// What the library exports to its host.
#ifdef _WIN32
#define TEMBREL_APP_EXPORT __declspec(dllexport)
#else
#define TEMBREL_APP_EXPORT __attribute__((visibility("default")))
#endif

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

// Picker. Invokable: quint64 open(int kind, QString filterLabel, QStringList filterPatterns) starts a request and
// returns its id; the signal answered(quint64 request, QStringList paths) answers it exactly once, in a later
// turn: the chosen local paths, or an empty list when the user cancelled. A non-empty pattern list ("*.png", ...)
// is the dialog's one filter, shown under the label (in the user's language); an empty one offers every file.
// On Windows the call "open" carries the same: the kind as a decimal number, the label, then the patterns.
#define TEMBREL_PICKER_PLUGIN_NAME "file_picker"

enum TembrelPickerKind {
    TEMBREL_PICK_FILES = 0,  // several files of any type
    TEMBREL_PICK_FOLDER = 1, // one folder
    TEMBREL_PICK_MEDIA = 2,  // several images and videos
    TEMBREL_PICK_IMAGE = 3,  // one image
};

// On Windows the host has no toolkit of its own: the library brings the engine, which shows the root component in
// a native child window of the host's view and is driven by the host's message loop. The host looks the function
// TEMBREL_APP_VIEW_NAME up after loading the library; a library without it is only started through its entry
// point, and the host draws the view itself. Every call, both ways, is made on the thread of the host's window.
#define TEMBREL_APP_VIEW_NAME "tembrel_app_view"

extern "C" {
// Receives a native plug-in's answer: its name and its texts (UTF-8).
typedef void (*TembrelPluginAnswer)(void *answerContext, const char *name, int count, const char *const *values);

// What the host offers the engine's view.
typedef struct TembrelViewHost
{
    void *context;
    // A frame is ready to be shown; the first time once the root has loaded and what its loading queued has run.
    void (*frameReady)(void *context);
    // Calls the native plug-in registered as `plugin` on its channel. Its answer arrives through `answer` before
    // this returns, or not at all when there is no such plug-in.
    void (*callPlugin)(void *context, const char *plugin, const char *name, int count, const char *const *values,
                       TembrelPluginAnswer answer, void *answerContext);
    // Why the view cannot be created (UTF-8, possibly several lines): called once before createView returns null.
    void (*viewFailed)(void *context, const char *reason);
} TembrelViewHost;

typedef struct TembrelView TembrelView;

typedef struct TembrelViewInterface
{
    // Creates the toolkit's application. The host's arguments are the application's (its entry point has them), so
    // the toolkit gets none of them. Runs once, before the entry point; 0 when the engine cannot start.
    int (*startEngine)(void);
    // Shows the root component in a child window of `parent` (a window handle), `width` × `height` physical
    // pixels; null (after host->viewFailed with the reason) when it does not load. `host` outlives the view.
    TembrelView *(*createView)(void *parent, int width, int height, const char *rootComponent,
                               const TembrelViewHost *host);
    void (*resizeView)(TembrelView *view, int width, int height);
    void (*redrawView)(TembrelView *view);
    // The installed fonts changed.
    void (*reloadFonts)(TembrelView *view);
    // The host registered a native plug-in under `plugin`: its channel is published to the application.
    void (*registerPlugin)(TembrelView *view, const char *plugin);
    // An event of the native plug-in `plugin` for the application.
    void (*pluginEvent)(TembrelView *view, const char *plugin, const char *name, int count, const char *const *values);
    // Destroys the view, its root and its channels.
    void (*destroyView)(TembrelView *view);
    // The host's message loop has ended and its views are destroyed: the application stops its services (saving
    // what is pending, ending transfers; this may take a few seconds), as it does when the toolkit's own loop
    // ends. Last call of all.
    void (*stopEngine)(void);
} TembrelViewInterface;

typedef const TembrelViewInterface *(*TembrelAppView)(void);
}
