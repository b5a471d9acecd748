/*
 * Ties the life of the engine to the native window: creation starts the engine, adds the plug-ins
 * and embeds the view, and destruction releases them. Messages go to the engine first and reach
 * the base window only if unanswered.
 */
#include "host/win32/engine_window.h"

#include "host/win32/native_plugins.h"

namespace tembrel::host {

EngineWindow::EngineWindow(EngineProject project) : m_project(std::move(project))
{
}

EngineWindow::~EngineWindow()
{
    // Released while this class's overrides still apply; the base destructor can no longer reach
    // them. reset() clears the pointer before deleting, so a message arriving during teardown
    // finds no controller.
    m_viewController.reset();
}

bool EngineWindow::OnCreated()
{
    if (!Win32Window::OnCreated())
        return false;
    const RECT area = ClientArea();
    m_viewController = ViewController::create(area.right - area.left, area.bottom - area.top, m_project);
    if (!m_viewController || m_viewController->engine() == nullptr || m_viewController->view() == nullptr)
        return false;
    RegisterNativePlugins(*m_viewController->engine());
    SetChildView(m_viewController->view()->handle());
    // Set before the redraw is requested, so the frame that request produces is the one that shows
    // the window.
    m_viewController->engine()->setNextFrameCallback([this] { ShowMainWindow(); });
    m_viewController->view()->forceRedraw();
    return true;
}

void EngineWindow::OnDestroyed()
{
    m_viewController.reset();
    Win32Window::OnDestroyed();
}

LRESULT EngineWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Null while the window is being created and after teardown; the base class then handles
    // everything.
    if (m_viewController) {
        if (const std::optional<LRESULT> result =
                m_viewController->handleTopLevelWindowMessage(window, message, wparam, lparam))
            return *result;
    }
    if (message == WM_FONTCHANGE && m_viewController)
        m_viewController->engine()->reloadSystemFonts();
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

} // namespace tembrel::host
