#pragma once

namespace tembrel::host {

class PluginRegistrar;

inline constexpr char kFilePickerName[] = "file_picker";

// What the application may ask the picker for, as the first value of its "open" call.
enum class PickerKind {
    Files = 0,  // several files of any type
    Folder = 1, // one folder
    Media = 2,  // several images and videos
    Image = 3,  // one image
};

// Answers the application's call "open" (its value: the kind, as a decimal number) with the common item
// dialog, owned by the main window, and gives back "answered" with the chosen paths (UTF-8), none when the user
// cancelled. The dialog runs its own message loop while it is open.
void RegisterFilePicker(PluginRegistrar &registrar);

} // namespace tembrel::host
