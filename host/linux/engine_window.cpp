/*
 * Ties the engine's lifetime to the window's. Opening creates the view controller and hands its
 * view to HostWindow, and the first frame shows it; closing or destruction drops the controller.
 */
#include "host/linux/engine_window.h"

#include "host/linux/native_plugins.h"

#include <QQuickView>

namespace tembrel::host {

EngineWindow::EngineWindow(EngineProject project, DesktopColorScheme &colorScheme)
    : HostWindow(colorScheme), m_project(std::move(project))
{
}

EngineWindow::~EngineWindow()
{
    // The base destructor's closeWindow() no longer reaches this class's onDestroyed(), so the
    // controller has to go here.
    m_viewController.reset();
}

bool EngineWindow::onCreated()
{
    if (!HostWindow::onCreated())
        return false;
    m_viewController = ViewController::create(clientArea().size(), m_project);
    if (!m_viewController)
        return false;
    registerNativePlugins(*m_viewController);
    setChildView(m_viewController->view());
    // Set before the redraw is forced, so the frame that follows finds it.
    m_viewController->setNextFrameCallback([this] { showMainWindow(); });
    m_viewController->forceRedraw();
    return true;
}

void EngineWindow::onDestroyed()
{
    m_viewController.reset();
    HostWindow::onDestroyed();
}

} // namespace tembrel::host
