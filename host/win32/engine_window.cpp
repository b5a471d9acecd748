#include "host/win32/engine_window.h"

#include "host/win32/native_plugins.h"

namespace tembrel::host {

EngineWindow::EngineWindow(EngineProject project) : _project(std::move(project))
{
}

EngineWindow::~EngineWindow()
{
    _viewController.reset();
}

bool EngineWindow::OnCreated()
{
    if (!Win32Window::OnCreated())
        return false;
    const RECT area = ClientArea();
    _viewController = ViewController::create(area.right - area.left, area.bottom - area.top, _project);
    if (!_viewController || _viewController->engine() == nullptr || _viewController->view() == nullptr)
        return false;
    RegisterNativePlugins(*_viewController->engine());
    SetChildView(_viewController->view()->handle());
    _viewController->engine()->setNextFrameCallback([this] { ShowMainWindow(); });
    _viewController->view()->forceRedraw();
    return true;
}

void EngineWindow::OnDestroyed()
{
    _viewController.reset();
    Win32Window::OnDestroyed();
}

LRESULT EngineWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (_viewController) {
        if (const std::optional<LRESULT> result =
                _viewController->handleTopLevelWindowMessage(window, message, wparam, lparam))
            return *result;
    }
    if (message == WM_FONTCHANGE && _viewController)
        _viewController->engine()->reloadSystemFonts();
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

} // namespace tembrel::host
