/*
 * Runs the window that shows the application, in one of two modes settled in create(). If the
 * library has a view interface, m_appView paints itself and this class passes on size, focus, font
 * reloads, redraws and plug-in traffic. Otherwise the host paints: forceRedraw() posts
 * kFrameMessage, drawFrame() fills a back buffer and WM_PAINT copies it to the window. The engine
 * must outlive the view, since both messages and the destructor go through m_engine.
 */
#include "host/win32/engine/engine_view.h"

#include "host/win32/engine/embedding.h"
#include "host/win32/engine/engine.h"
#include "host/win32/engine/plugin_registrar.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tembrel::host {

namespace {

constexpr wchar_t kViewClassName[] = L"TembrelEngineView";

// The nullptr_t result converts to the empty unique_ptr that create() returns.
std::nullptr_t viewFailure(const std::string &reason)
{
    reportFailure("Cannot create the engine's view: " + reason);
    return nullptr;
}

} // namespace

void EngineView::registerViewClass()
{
    // The static initializer runs once, so later views reuse the registered class.
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = &EngineView::windowProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kViewClassName;
        return RegisterClassW(&windowClass) != 0;
    }();
    (void)registered;
}

std::unique_ptr<EngineView> EngineView::create(int width, int height, Engine *engine)
{
    registerViewClass();
    std::unique_ptr<EngineView> view(new EngineView(engine));
    // Under the message-only parent the window stays off the screen until it is given a real one.
    view->m_window = CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width,
                                     height, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (view->m_window == nullptr)
        return viewFailure(systemMessage(GetLastError()));
    // Messages of the creation itself need nothing of the view.
    SetWindowLongPtrW(view->m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view.get()));
    if (const TembrelViewInterface *face = engine->viewInterface()) {
        // Kept in a member because the application receives its address. Until createView()
        // returns, m_appView is null and arriving messages are handled as in the host-drawn mode.
        view->m_host =
            TembrelViewHost{view.get(), &EngineView::frameReady, &EngineView::callPlugin, &EngineView::viewFailed};
        view->m_appView =
            face->createView(view->m_window, width, height, engine->rootComponent().c_str(), &view->m_host);
        if (view->m_appView == nullptr)
            return viewFailure(view->m_failure.empty() ? "the application gave no reason" : view->m_failure);
    }
    return view;
}

EngineView::~EngineView()
{
    if (m_appView != nullptr)
        m_engine->viewInterface()->destroyView(m_appView);
    if (m_window != nullptr) {
        // With the pointer cleared, messages sent by DestroyWindow go to DefWindowProcW and not to
        // a half-destroyed view.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
    releaseBackBuffer();
}

void EngineView::reloadFonts()
{
    if (m_appView != nullptr)
        m_engine->viewInterface()->reloadFonts(m_appView);
    else
        forceRedraw(); // fonts are looked up for every frame
}

void EngineView::connectPlugin(PluginRegistrar &registrar)
{
    if (m_appView == nullptr)
        return;
    const TembrelViewInterface *face = m_engine->viewInterface();
    face->registerPlugin(m_appView, registrar.name().c_str());
    // The listener holds a bare pointer to this view, so no event may be sent through it once the
    // view is gone. The name is a copy of its own.
    registrar.setApplicationListener([this, face, name = registrar.name()](const ChannelEvent &event) {
        std::vector<const char *> values;
        for (const std::string &value : event.values)
            values.push_back(value.c_str());
        face->pluginEvent(m_appView, name.c_str(), event.name.c_str(), int(values.size()), values.data());
    });
}

void EngineView::frameReady(void *context)
{
    static_cast<EngineView *>(context)->runFrameCallbacks();
}

// Copies the reason, which create() reads when createView() returns null.
void EngineView::viewFailed(void *context, const char *reason)
{
    static_cast<EngineView *>(context)->m_failure = reason;
}

// The answer is given before this function returns, or not at all when no plug-in has the name or
// it has no reply. Its texts borrow from the local reply, so the receiver must copy what it keeps.
void EngineView::callPlugin(void *context, const char *plugin, const char *name, int count, const char *const *values,
                            TembrelPluginAnswer answer, void *answerContext)
{
    const ChannelEvent call{.name = name, .values = std::vector<std::string>(values, values + count)};
    const std::optional<ChannelEvent> reply = static_cast<EngineView *>(context)->m_engine->callPlugin(plugin, call);
    if (!reply)
        return;
    std::vector<const char *> texts;
    for (const std::string &value : reply->values)
        texts.push_back(value.c_str());
    answer(answerContext, reply->name.c_str(), int(texts.size()), texts.data());
}

void EngineView::forceRedraw()
{
    if (m_appView != nullptr) {
        m_engine->viewInterface()->redrawView(m_appView);
        return;
    }
    // Requests made before the message arrives share one frame: three calls post once. If posting
    // fails the flag stays false and the next call tries again.
    if (m_framePending)
        return;
    m_framePending = PostMessageW(m_window, kFrameMessage, 0, 0) != 0;
}

LRESULT CALLBACK EngineView::windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Null before create() has stored the view and after the destructor has cleared it.
    auto *view = reinterpret_cast<EngineView *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return view != nullptr ? view->handleMessage(message, wparam, lparam)
                           : DefWindowProcW(window, message, wparam, lparam);
}

LRESULT EngineView::handleMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
    // Plug-ins come first in both modes; a result from one ends the handling here.
    if (const std::optional<LRESULT> result = m_engine->offerWindowMessage(m_window, message, wparam, lparam))
        return *result;
    if (m_appView != nullptr) {
        // The application's window covers the view and paints itself.
        if (message == WM_SIZE) {
            // The low half is the width and the high half the height: 0x02580320 is 800 by 600.
            m_engine->viewInterface()->resizeView(m_appView, LOWORD(lparam), HIWORD(lparam));
            return 0;
        }
        // The keys are the application's: the focus given to the view (when the window is activated, after a
        // dialog it owned has closed) goes on to the application's window inside it.
        if (message == WM_SETFOCUS) {
            if (const HWND content = GetWindow(m_window, GW_CHILD))
                SetFocus(content);
            return 0;
        }
        return DefWindowProcW(m_window, message, wparam, lparam);
    }
    switch (message) {
    case kFrameMessage:
        // Cleared before drawing, so a callback run by drawFrame() can already request the next
        // frame.
        m_framePending = false;
        drawFrame();
        return 0;
    case WM_SIZE:
        forceRedraw();
        return 0;
    case WM_ERASEBKGND:
        return 1; // the frame covers the whole view
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint also marks the area as painted; without it WM_PAINT would keep coming.
        const HDC target = BeginPaint(m_window, &paint);
        present(target);
        EndPaint(m_window, &paint);
        return 0;
    }
    default:
        return DefWindowProcW(m_window, message, wparam, lparam);
    }
}

void EngineView::drawFrame()
{
    RECT area{};
    GetClientRect(m_window, &area);
    const SIZE size{area.right - area.left, area.bottom - area.top};
    // The buffer is kept from frame to frame and rebuilt only when the size changes.
    if (m_backBuffer == nullptr || size.cx != m_backBufferSize.cx || size.cy != m_backBufferSize.cy) {
        releaseBackBuffer();
        const HDC screen = GetDC(m_window);
        m_backBuffer = CreateCompatibleDC(screen);
        // Made from the window's DC, because a bitmap compatible with the fresh memory DC would be
        // monochrome. An empty view still gets 1 by 1 pixel, while m_backBufferSize records the
        // real size for the comparison above.
        m_backBitmap = CreateCompatibleBitmap(screen, std::max<LONG>(size.cx, 1), std::max<LONG>(size.cy, 1));
        ReleaseDC(m_window, screen);
        m_previousBitmap = SelectObject(m_backBuffer, m_backBitmap);
        m_backBufferSize = size;
    }
    FillRect(m_backBuffer, &area, GetSysColorBrush(COLOR_WINDOW));
    // This only requests a WM_PAINT; the callbacks below run when the buffer is filled, before it
    // is copied to the window.
    InvalidateRect(m_window, nullptr, FALSE);
    runFrameCallbacks();
}

void EngineView::runFrameCallbacks()
{
    // A callback may ask for the next frame again: it waits for that one.
    std::vector<std::function<void()>> callbacks;
    callbacks.swap(m_nextFrameCallbacks);
    for (const auto &callback : callbacks)
        callback();
}

void EngineView::present(HDC target) const
{
    // Before the first frame there is no buffer, and nothing is copied.
    if (m_backBuffer != nullptr)
        BitBlt(target, 0, 0, m_backBufferSize.cx, m_backBufferSize.cy, m_backBuffer, 0, 0, SRCCOPY);
}

void EngineView::releaseBackBuffer()
{
    if (m_backBuffer == nullptr)
        return;
    // A bitmap cannot be deleted while it is selected into a DC, so the original one goes back
    // first.
    SelectObject(m_backBuffer, m_previousBitmap);
    DeleteObject(m_backBitmap);
    DeleteDC(m_backBuffer);
    m_backBuffer = nullptr;
    m_backBitmap = nullptr;
}

} // namespace tembrel::host
