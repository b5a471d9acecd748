#include "host/win32/engine/engine_view.h"

#include "host/win32/engine/engine.h"
#include "host/win32/engine/plugin_registrar.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tembrel::host {

namespace {
constexpr wchar_t kViewClassName[] = L"TembrelEngineView";
} // namespace

void EngineView::registerViewClass()
{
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
    view->_window = CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width,
                                    height, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (view->_window == nullptr)
        return nullptr;
    // Messages of the creation itself need nothing of the view.
    SetWindowLongPtrW(view->_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view.get()));
    if (const TembrelViewInterface *face = engine->viewInterface()) {
        view->_host = TembrelViewHost{view.get(), &EngineView::frameReady, &EngineView::callPlugin};
        view->_appView = face->createView(view->_window, width, height, engine->rootComponent().c_str(), &view->_host);
        if (view->_appView == nullptr)
            return nullptr;
    }
    return view;
}

EngineView::~EngineView()
{
    if (_appView != nullptr)
        _engine->viewInterface()->destroyView(_appView);
    if (_window != nullptr) {
        SetWindowLongPtrW(_window, GWLP_USERDATA, 0);
        DestroyWindow(_window);
    }
    releaseBackBuffer();
}

void EngineView::reloadFonts()
{
    if (_appView != nullptr)
        _engine->viewInterface()->reloadFonts(_appView);
    else
        forceRedraw(); // fonts are looked up for every frame
}

void EngineView::connectPlugin(PluginRegistrar &registrar)
{
    if (_appView == nullptr)
        return;
    const TembrelViewInterface *face = _engine->viewInterface();
    face->registerPlugin(_appView, registrar.name().c_str());
    registrar.setApplicationListener([this, face, name = registrar.name()](const ChannelEvent &event) {
        std::vector<const char *> values;
        for (const std::string &value : event.values)
            values.push_back(value.c_str());
        face->pluginEvent(_appView, name.c_str(), event.name.c_str(), int(values.size()), values.data());
    });
}

void EngineView::frameReady(void *context)
{
    static_cast<EngineView *>(context)->runFrameCallbacks();
}

void EngineView::callPlugin(void *context, const char *plugin, const char *name, int count, const char *const *values,
                            TembrelPluginAnswer answer, void *answerContext)
{
    const ChannelEvent call{.name = name, .values = std::vector<std::string>(values, values + count)};
    const std::optional<ChannelEvent> reply = static_cast<EngineView *>(context)->_engine->callPlugin(plugin, call);
    if (!reply)
        return;
    std::vector<const char *> texts;
    for (const std::string &value : reply->values)
        texts.push_back(value.c_str());
    answer(answerContext, reply->name.c_str(), int(texts.size()), texts.data());
}

void EngineView::forceRedraw()
{
    if (_appView != nullptr) {
        _engine->viewInterface()->redrawView(_appView);
        return;
    }
    if (_framePending)
        return;
    _framePending = PostMessageW(_window, kFrameMessage, 0, 0) != 0;
}

LRESULT CALLBACK EngineView::windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto *view = reinterpret_cast<EngineView *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return view != nullptr ? view->handleMessage(message, wparam, lparam)
                           : DefWindowProcW(window, message, wparam, lparam);
}

LRESULT EngineView::handleMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
    if (const std::optional<LRESULT> result = _engine->offerWindowMessage(_window, message, wparam, lparam))
        return *result;
    if (_appView != nullptr) {
        // The application's window covers the view and paints itself.
        if (message == WM_SIZE) {
            _engine->viewInterface()->resizeView(_appView, LOWORD(lparam), HIWORD(lparam));
            return 0;
        }
        return DefWindowProcW(_window, message, wparam, lparam);
    }
    switch (message) {
    case kFrameMessage:
        _framePending = false;
        drawFrame();
        return 0;
    case WM_SIZE:
        forceRedraw();
        return 0;
    case WM_ERASEBKGND:
        return 1; // the frame covers the whole view
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC target = BeginPaint(_window, &paint);
        present(target);
        EndPaint(_window, &paint);
        return 0;
    }
    default:
        return DefWindowProcW(_window, message, wparam, lparam);
    }
}

void EngineView::drawFrame()
{
    RECT area{};
    GetClientRect(_window, &area);
    const SIZE size{area.right - area.left, area.bottom - area.top};
    if (_backBuffer == nullptr || size.cx != _backBufferSize.cx || size.cy != _backBufferSize.cy) {
        releaseBackBuffer();
        const HDC screen = GetDC(_window);
        _backBuffer = CreateCompatibleDC(screen);
        _backBitmap = CreateCompatibleBitmap(screen, std::max<LONG>(size.cx, 1), std::max<LONG>(size.cy, 1));
        ReleaseDC(_window, screen);
        _previousBitmap = SelectObject(_backBuffer, _backBitmap);
        _backBufferSize = size;
    }
    FillRect(_backBuffer, &area, GetSysColorBrush(COLOR_WINDOW));
    InvalidateRect(_window, nullptr, FALSE);
    runFrameCallbacks();
}

void EngineView::runFrameCallbacks()
{
    // A callback may ask for the next frame again: it waits for that one.
    std::vector<std::function<void()>> callbacks;
    callbacks.swap(_nextFrameCallbacks);
    for (const auto &callback : callbacks)
        callback();
}

void EngineView::present(HDC target) const
{
    if (_backBuffer != nullptr)
        BitBlt(target, 0, 0, _backBufferSize.cx, _backBufferSize.cy, _backBuffer, 0, 0, SRCCOPY);
}

void EngineView::releaseBackBuffer()
{
    if (_backBuffer == nullptr)
        return;
    SelectObject(_backBuffer, _previousBitmap);
    DeleteObject(_backBitmap);
    DeleteDC(_backBuffer);
    _backBuffer = nullptr;
    _backBitmap = nullptr;
}

} // namespace tembrel::host
