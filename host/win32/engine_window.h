#pragma once

#include "host/win32/engine/engine_project.h"
#include "host/win32/engine/view_controller.h"
#include "host/win32/win32_window.h"

#include <memory>

namespace tembrel::host {

// The main window: a `Win32Window` that starts the engine once the native window exists and shows itself
// when the engine has drawn its first frame.
class EngineWindow : public Win32Window
{
public:
    explicit EngineWindow(EngineProject project);
    ~EngineWindow() override;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool OnCreated() override;
    void OnDestroyed() override;

private:
    EngineProject m_project;
    std::unique_ptr<ViewController> m_viewController;
};

} // namespace tembrel::host
