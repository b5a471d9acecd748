#include "host/win32/engine/engine_view.h"

#include "host/win32/engine/engine.h"

#include <algorithm>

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
    return view;
}

EngineView::~EngineView()
{
    if (_window != nullptr) {
        SetWindowLongPtrW(_window, GWLP_USERDATA, 0);
        DestroyWindow(_window);
    }
    releaseBackBuffer();
}

void EngineView::forceRedraw()
{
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
