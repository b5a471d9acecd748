#include "host/linux/engine_window.h"

#include "host/linux/native_plugins.h"

#include <QQuickView>

namespace tembrel::host {

EngineWindow::EngineWindow(EngineProject project, DesktopColorScheme &colorScheme)
    : HostWindow(colorScheme), _project(std::move(project))
{
}

EngineWindow::~EngineWindow()
{
    _viewController.reset();
}

bool EngineWindow::onCreated()
{
    if (!HostWindow::onCreated())
        return false;
    _viewController = ViewController::create(clientArea().size(), _project);
    if (!_viewController)
        return false;
    registerNativePlugins(*_viewController);
    setChildView(_viewController->view());
    _viewController->setNextFrameCallback([this] { showMainWindow(); });
    _viewController->forceRedraw();
    return true;
}

void EngineWindow::onDestroyed()
{
    _viewController.reset();
    HostWindow::onDestroyed();
}

} // namespace tembrel::host
