#pragma once

#include "app/app_entry.h"
#include "host/win32/engine/engine_project.h"
#include "host/win32/engine/plugin_registrar.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tembrel::host {

class EngineView;

// The running application: its library, loaded from the project and started through its entry point, and the
// registrars of the native plug-ins. Frames are drawn by the view the engine is attached to: by the library's own
// engine when it exports the view interface (the application built for Windows), by the host otherwise.
class Engine
{
public:
    // Null when the library cannot be loaded, has no entry point or does not start; the reason is written to
    // standard error then.
    static std::unique_ptr<Engine> start(const EngineProject &project);
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // The URL of the application's root component, as its entry point gave it.
    const std::string &rootComponent() const { return m_rootComponent; }
    // The library's view interface; null when the host draws the view.
    const TembrelViewInterface *viewInterface() const { return m_viewInterface; }

    void attachView(EngineView *view) { m_view = view; }
    // The registrar of a plug-in by its registration name; the same object for the same name.
    PluginRegistrar *registrarForPlugin(const std::string &name);
    // A call of the application into a plug-in's channel; nothing when no plug-in has that name.
    std::optional<ChannelEvent> callPlugin(const std::string &name, const ChannelEvent &call) const;
    // Offers a window message to the plug-ins, in the order they registered.
    std::optional<LRESULT> offerWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) const;

    // Runs `callback` once, on the window's thread, after the view has drawn its next frame.
    void setNextFrameCallback(std::function<void()> callback);
    // Fonts are looked up for every frame, so a change of the installed fonts only needs a new one.
    void reloadSystemFonts();

private:
    Engine() = default;

    HMODULE m_library = nullptr;
    const TembrelViewInterface *m_viewInterface = nullptr;
    std::string m_rootComponent;
    EngineView *m_view = nullptr;
    std::vector<std::unique_ptr<PluginRegistrar>> m_registrars; // in the order the plug-ins registered
};

} // namespace tembrel::host
