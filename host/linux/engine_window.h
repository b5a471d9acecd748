#pragma once

#include "host/engine/engine_project.h"
#include "host/engine/view_controller.h"
#include "host/linux/host_window.h"

#include <memory>

namespace tembrel::host {

// The window that hosts the engine. Its creation step starts the engine in a view of the window's client size,
// registers the native plug-ins, makes the view the window and shows it once the first frame is ready; its
// destruction drops the view controller, and with it the engine and the view.
class EngineWindow : public HostWindow
{
    Q_OBJECT

public:
    EngineWindow(EngineProject project, DesktopColorScheme &colorScheme);
    ~EngineWindow() override;

    // None before the creation step has run and none again after the window has been destroyed.
    ViewController *viewController() const { return m_viewController.get(); }

protected:
    bool onCreated() override;
    void onDestroyed() override;

private:
    EngineProject m_project;
    std::unique_ptr<ViewController> m_viewController;
};

} // namespace tembrel::host
