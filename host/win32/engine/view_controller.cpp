#include "host/win32/engine/view_controller.h"

#include <cstdio>

namespace tembrel::host {

std::unique_ptr<ViewController> ViewController::create(int width, int height, const EngineProject &project)
{
    std::unique_ptr<ViewController> controller(new ViewController);
    controller->_engine = Engine::start(project);
    if (!controller->_engine)
        return nullptr;
    controller->_view = EngineView::create(width, height, controller->_engine.get());
    if (!controller->_view) {
        std::fputs("Failed to create view controller.\n", stderr);
        std::fflush(stderr);
        return nullptr;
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
