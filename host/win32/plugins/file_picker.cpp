#include "host/win32/plugins/file_picker.h"

#include "app/app_entry.h"

#include "host/win32/engine/plugin_registrar.h"
#include "host/win32/wide_text.h"

#include <shobjidl.h>

#include <string>

namespace tembrel::host {

namespace {

constexpr COMDLG_FILTERSPEC kMediaFilter[] = {
    {L"Images and videos", L"*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.webp;*.heic;*.mp4;*.mov;*.avi;*.mkv;*.webm;*.wmv"}};
constexpr COMDLG_FILTERSPEC kImageFilter[] = {{L"Images", L"*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.webp;*.heic"}};

// Releases a COM interface when it goes out of scope.
template <typename Interface> struct Released
{
    Interface *pointer = nullptr;
    ~Released()
    {
        if (pointer != nullptr)
            pointer->Release();
    }
};

std::string itemPath(IShellItem *item)
{
    wchar_t *path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)))
        return {};
    std::string utf8 = WideToUtf8(path);
    CoTaskMemFree(path);
    return utf8;
}

void configure(IFileOpenDialog *dialog, TembrelPickerKind kind)
{
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST;
    switch (kind) {
    case TEMBREL_PICK_FILES:
        options |= FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST;
        break;
    case TEMBREL_PICK_FOLDER:
        options |= FOS_PICKFOLDERS;
        break;
    case TEMBREL_PICK_MEDIA:
        options |= FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST;
        dialog->SetFileTypes(1, kMediaFilter);
        break;
    case TEMBREL_PICK_IMAGE:
        options |= FOS_FILEMUSTEXIST;
        dialog->SetFileTypes(1, kImageFilter);
        break;
    }
    dialog->SetOptions(options);
}

std::vector<std::string> pick(HWND owner, TembrelPickerKind kind)
{
    Released<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog.pointer))))
        return {};
    configure(dialog.pointer, kind);
    if (FAILED(dialog.pointer->Show(owner)))
        return {}; // cancelled
    Released<IShellItemArray> items;
    if (FAILED(dialog.pointer->GetResults(&items.pointer)))
        return {};
    DWORD count = 0;
    items.pointer->GetCount(&count);
    std::vector<std::string> paths;
    for (DWORD index = 0; index < count; ++index) {
        Released<IShellItem> item;
        if (SUCCEEDED(items.pointer->GetItemAt(index, &item.pointer)))
            paths.push_back(itemPath(item.pointer));
    }
    return paths;
}

std::optional<TembrelPickerKind> kindOf(const ChannelEvent &call)
{
    if (call.name != "open" || call.values.size() != 1)
        return std::nullopt;
    const std::string &value = call.values.front();
    if (value.size() != 1 || value[0] < '0' + TEMBREL_PICK_FILES || value[0] > '0' + TEMBREL_PICK_IMAGE)
        return std::nullopt;
    return static_cast<TembrelPickerKind>(value[0] - '0');
}

} // namespace

void RegisterFilePicker(PluginRegistrar &registrar)
{
    const HWND view = registrar.view();
    registrar.setChannelHandler([view](const ChannelEvent &call) {
        const std::optional<TembrelPickerKind> kind = kindOf(call);
        if (!kind)
            return ChannelEvent{.name = "error", .values = {"unknown call"}};
        return ChannelEvent{.name = "answered", .values = pick(GetAncestor(view, GA_ROOT), *kind)};
    });
}

} // namespace tembrel::host
