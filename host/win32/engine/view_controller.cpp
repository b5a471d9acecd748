/*
 * Brings up an engine and then a view bound to it, and takes both down in the opposite order. The
 * view is created with a raw pointer to the engine and the engine is told of the view, so each
 * link has to be undone before its target goes.
 */
#include "host/win32/engine/view_controller.h"

#include "host/win32/engine/embedding.h"

namespace tembrel::host {

namespace {

std::nullptr_t controllerFailure()
{
    reportFailure("Failed to create view controller.");
    return nullptr;
}

} // namespace

std::unique_ptr<ViewController> ViewController::create(int width, int height, const EngineProject &project)
{
    std::unique_ptr<ViewController> controller(new ViewController);
    controller->m_engine = Engine::start(project);
    // Returning here destroys the half-built controller, whose destructor therefore has to cope
    // with a null engine.
    if (!controller->m_engine)
        return controllerFailure();
    controller->m_view = EngineView::create(width, height, controller->m_engine.get());
    if (!controller->m_view)
        return controllerFailure();
    controller->m_engine->attachView(controller->m_view.get());
    return controller;
}

ViewController::~ViewController()
{
    // Detached first, so the engine holds no pointer to the view while the view is being
    // destroyed.
    if (m_engine)
        m_engine->attachView(nullptr);
    m_view.reset();
    m_engine.reset();
}

std::optional<LRESULT> ViewController::handleTopLevelWindowMessage(HWND window, UINT message, WPARAM wparam,
                                                                   LPARAM lparam)
{
    // No null check is needed: create() only hands out controllers that have an engine.
    return m_engine->offerWindowMessage(window, message, wparam, lparam);
}

} // namespace tembrel::host
