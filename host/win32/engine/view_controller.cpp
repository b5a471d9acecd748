#include "host/win32/engine/view_controller.h"

#include "host/win32/engine/embedding.h"

#include <cstdio>

namespace tembrel::host {

namespace {

std::nullptr_t reportFailure()
{
    std::fputs("Failed to create view controller.\n", stderr);
    std::fflush(stderr);
    return nullptr;
}

} // namespace

std::unique_ptr<ViewController> ViewController::create(int width, int height, const EngineProject &project)
{
    std::unique_ptr<ViewController> controller(new ViewController);
    controller->_engine = Engine::start(project);
    if (!controller->_engine)
        return reportFailure();
    controller->_view = EngineView::create(width, height, controller->_engine.get());
    if (!controller->_view) {
        std::fputs(("Cannot create the engine's view: " + systemMessage(GetLastError()) + '\n').c_str(), stderr);
        return reportFailure();
    }
    controller->_engine->attachView(controller->_view.get());
    return controller;
}

ViewController::~ViewController()
{
    if (_engine)
        _engine->attachView(nullptr);
    _view.reset();
    _engine.reset();
}

std::optional<LRESULT> ViewController::handleTopLevelWindowMessage(HWND window, UINT message, WPARAM wparam,
                                                                   LPARAM lparam)
{
    return _engine->offerWindowMessage(window, message, wparam, lparam);
}

} // namespace tembrel::host
