#include "host/win32/plugins/file_picker.h"

#include "app/app_entry.h"

#include "host/win32/engine/plugin_registrar.h"
#include "host/win32/wide_text.h"

#include <shobjidl.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tembrel::host {

namespace {

// One call "open": the kind, then the filter's label and its patterns, as the application sends them.
struct PickRequest
{
    TembrelPickerKind kind;
    std::wstring filterLabel;
    std::wstring filterPatterns; // "*.png;*.jpg", empty for any file
};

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

void configure(IFileOpenDialog *dialog, const PickRequest &request)
{
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST;
    if (request.kind != TEMBREL_PICK_FOLDER && !request.filterPatterns.empty()) {
        const COMDLG_FILTERSPEC filter{request.filterLabel.c_str(), request.filterPatterns.c_str()};
        dialog->SetFileTypes(1, &filter); // the dialog keeps its own copy
    }
    switch (request.kind) {
    case TEMBREL_PICK_FILES:
        options |= FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST;
        break;
    case TEMBREL_PICK_FOLDER:
        options |= FOS_PICKFOLDERS;
        break;
    case TEMBREL_PICK_MEDIA:
        options |= FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST;
        break;
    case TEMBREL_PICK_IMAGE:
        options |= FOS_FILEMUSTEXIST;
        break;
    }
    dialog->SetOptions(options);
}

// The dialog that shows now, and whether its owner was asked to close meanwhile. The dialog's loop runs inside the
// application's call; closing the owner there would destroy the engine, its view and the application's channel
// under that call. So a close waits: the dialog is ended as cancelled, and the owner closes once it has returned.
struct ShownDialog
{
    IFileDialog *dialog = nullptr;
    HWND owner = nullptr;
    bool closeWaits = false;

    std::optional<LRESULT> offer(HWND window, UINT message)
    {
        if (message != WM_CLOSE || dialog == nullptr || window != owner)
            return std::nullopt;
        closeWaits = true;
        dialog->Close(HRESULT_FROM_WIN32(ERROR_CANCELLED));
        return 0;
    }
};

HRESULT show(IFileDialog *dialog, HWND owner, ShownDialog &shown)
{
    shown.dialog = dialog;
    shown.owner = owner;
    const HRESULT result = dialog->Show(owner);
    shown.dialog = nullptr;
    if (std::exchange(shown.closeWaits, false))
        PostMessageW(owner, WM_CLOSE, 0, 0);
    return result;
}

std::vector<std::string> pick(HWND owner, const PickRequest &request, ShownDialog &shown)
{
    Released<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog.pointer))))
        return {};
    configure(dialog.pointer, request);
    if (FAILED(show(dialog.pointer, owner, shown)))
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

std::optional<PickRequest> requestOf(const ChannelEvent &call)
{
    if (call.name != "open" || call.values.size() < 2)
        return std::nullopt;
    const std::string &value = call.values.front();
    if (value.size() != 1 || value[0] < '0' + TEMBREL_PICK_FILES || value[0] > '0' + TEMBREL_PICK_IMAGE)
        return std::nullopt;
    PickRequest request{static_cast<TembrelPickerKind>(value[0] - '0'), Utf8ToWide(call.values[1]), {}};
    for (size_t index = 2; index < call.values.size(); ++index) {
        if (!request.filterPatterns.empty())
            request.filterPatterns += L';';
        request.filterPatterns += Utf8ToWide(call.values[index]);
    }
    return request;
}

} // namespace

void RegisterFilePicker(PluginRegistrar &registrar)
{
    const HWND view = registrar.view();
    auto shown = std::make_shared<ShownDialog>();
    registrar.addWindowMessageDelegate(
        [shown](HWND window, UINT message, WPARAM, LPARAM) { return shown->offer(window, message); });
    registrar.setChannelHandler([view, shown](const ChannelEvent &call) {
        const std::optional<PickRequest> request = requestOf(call);
        if (!request)
            return ChannelEvent{.name = "error", .values = {"unknown call"}};
        return ChannelEvent{.name = "answered", .values = pick(GetAncestor(view, GA_ROOT), *request, *shown)};
    });
}

} // namespace tembrel::host
