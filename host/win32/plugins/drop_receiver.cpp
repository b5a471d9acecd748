/*
 * Turns a file drop on the view into one event for the application. A message delegate picks out
 * the drop message, copies the paths and sends them on through the same registrar.
 */
#include "host/win32/plugins/drop_receiver.h"

#include "host/win32/engine/plugin_registrar.h"
#include "host/win32/wide_text.h"

#include <shellapi.h>

namespace tembrel::host {

namespace {

std::vector<std::string> droppedPaths(HDROP drop)
{
    std::vector<std::string> paths;
    // This index asks for the number of dropped items instead of a path.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT index = 0; index < count; ++index) {
        // The reported length excludes the terminator: a path of 12 units needs a buffer of 13.
        std::wstring path(DragQueryFileW(drop, index, nullptr, 0) + 1, L'\0');
        DragQueryFileW(drop, index, path.data(), static_cast<UINT>(path.size()));
        paths.push_back(WideToUtf8(path.c_str()));
    }
    return paths;
}

} // namespace

void RegisterDropReceiver(PluginRegistrar &registrar)
{
    DragAcceptFiles(registrar.view(), TRUE);
    PluginRegistrar *channel = &registrar;
    registrar.addWindowMessageDelegate([channel](HWND, UINT message, WPARAM wparam, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_DROPFILES)
            return std::nullopt;
        const auto drop = reinterpret_cast<HDROP>(wparam);
        std::vector<std::string> paths = droppedPaths(drop);
        // Frees the drop's memory, so the paths must have been copied by now.
        DragFinish(drop);
        channel->sendToApplication({.name = "dropped", .values = std::move(paths)});
        return 0;
    });
}

} // namespace tembrel::host
