#pragma once

#include "host/win32/engine/engine.h"
#include "host/win32/engine/engine_project.h"
#include "host/win32/engine/engine_view.h"

#include <windows.h>

#include <memory>
#include <optional>

namespace tembrel::host {

// Owns the engine and its view: starts the application of the project and creates a view of the given size
// for it. Destroying the controller destroys the view, then the engine.
class ViewController
{
public:
    // Null when the engine or the view cannot be created; the reason and "Failed to create view controller."
    // are written to standard error then.
    static std::unique_ptr<ViewController> create(int width, int height, const EngineProject &project);
    ~ViewController();

    Engine *engine() const { return m_engine.get(); }
    EngineView *view() const { return m_view.get(); }

    // Lets the engine and its plug-ins handle a message of the top-level window first: the result when they
    // handled it, nothing when the window should.
    std::optional<LRESULT> handleTopLevelWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

private:
    ViewController() = default;

    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<EngineView> m_view;
};

} // namespace tembrel::host
