#pragma once

namespace tembrel::host {

class PluginRegistrar;

// Registered as TEMBREL_PICKER_PLUGIN_NAME. Answers the application's call "open" (its values: a
// `TembrelPickerKind` as a decimal number, the filter's label, then its patterns) with the common item dialog,
// owned by the main window, and gives back "answered" with the chosen paths (UTF-8), none when the user
// cancelled. The dialog runs its own message loop while it is open; a close of the main window meanwhile ends the
// dialog first, as a cancel, and closes the window once the answer has been given.
void RegisterFilePicker(PluginRegistrar &registrar);

} // namespace tembrel::host
