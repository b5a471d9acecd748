/*
 * Wraps one native top-level window in an object whose subclasses hook into creation, destruction
 * and messages. OpenWindow registers the shared window class on demand and passes the object to
 * the system, and WindowProcedure stores that pointer in the window and forwards later messages to
 * HandleMessage. A hosted child view is kept at the size of the client area and given the focus.
 * The window class is shared by all objects and dropped once none is left.
 */
#include "host/win32/win32_window.h"

#include "host/win32/engine/embedding.h"

#include <dwmapi.h>

namespace tembrel::host {

namespace {

// The immersive dark-mode attribute of the Desktop Window Manager (named only in newer SDK headers).
constexpr DWORD kDarkModeAttribute = 20;
constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";
constexpr int kIconResource = 101;
constexpr double kBaseDpi = 96.0;

// Both are touched only on the thread that runs the windows.
int liveWindowCount = 0;

struct WindowClassRegistration
{
    bool registered = false;
};

WindowClassRegistration &windowClassRegistration()
{
    static WindowClassRegistration registration;
    return registration;
}

void registerWindowClass()
{
    WindowClassRegistration &registration = windowClassRegistration();
    if (registration.registered)
        return;
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &Win32Window::WindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kIconResource));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = Win32Window::kWindowClassName;
    // A failure shows as the window creation failing.
    RegisterClassW(&windowClass);
    registration.registered = true;
}

// The count is of Win32Window objects, not native windows, so closing and reopening one object
// keeps the class. The system refuses to remove a class that still has a window, which is the case
// during WM_DESTROY; that is why CloseWindow calls this again after DestroyWindow.
void unregisterWindowClassWhenUnused()
{
    if (liveWindowCount != 0)
        return;
    UnregisterClassW(Win32Window::kWindowClassName, nullptr);
    windowClassRegistration().registered = false;
}

// Scales the non-client area with the DPI where the system offers it (Windows 10 1607 and later).
void enableNonClientDpiScaling(HWND window)
{
    const HMODULE user32 = LoadLibraryA("User32.dll");
    if (user32 == nullptr)
        return;
    using EnableNonClientDpiScalingFunction = BOOL(WINAPI *)(HWND);
    // Looked up at run time, so the program still starts where the function does not exist.
    const auto enable = reinterpret_cast<EnableNonClientDpiScalingFunction>(
        reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable != nullptr)
        enable(window);
    FreeLibrary(user32);
}

// Truncates toward zero: at 120 DPI the scale is 1.25, so 10 becomes 12 and 1280 becomes 1600.
int scaled(int logical, double scale)
{
    return static_cast<int>(logical * scale);
}

} // namespace

Win32Window::Win32Window()
{
    ++liveWindowCount;
}

Win32Window::~Win32Window()
{
    // Lowered before closing, so that the last object sees a count of 0 in CloseWindow and removes
    // the class. OnDestroyed runs in this class's version here, since the derived part is already
    // gone.
    --liveWindowCount;
    CloseWindow();
}

bool Win32Window::OpenWindow(const std::wstring &title, Point origin, Size size)
{
    // An object has at most one native window, so opening again first closes the earlier one.
    CloseWindow();
    registerWindowClass();

    const HMONITOR monitor = MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
    const double scale = monitorDpi(monitor) / kBaseDpi;
    // The last argument reaches WindowProcedure in WM_NCCREATE, which sets m_window before this
    // call returns; OnCreated relies on that.
    const HWND window = CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
                                        scaled(origin.x, scale), scaled(origin.y, scale), scaled(size.width, scale),
                                        scaled(size.height, scale), nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (window == nullptr)
        return false;
    ApplyTitleBarTheme(window);
    // When this gives false the native window still exists, hidden, until CloseWindow or the
    // destructor removes it.
    return OnCreated();
}

void Win32Window::CloseWindow()
{
    // Runs while the native window still exists. DestroyWindow then sends WM_DESTROY, whose
    // handler calls OnDestroyed again, so overrides must tolerate repeated calls.
    OnDestroyed();
    if (m_window != nullptr) {
        DestroyWindow(m_window);
        m_window = nullptr;
    }
    unregisterWindowClassWhenUnused();
}

void Win32Window::SetChildView(HWND child)
{
    // Remembered so that WM_SIZE can resize the child and WM_ACTIVATE can return the focus to it.
    m_childView = child;
    SetParent(child, m_window);
    const RECT area = ClientArea();
    MoveWindow(child, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    SetFocus(child);
}

bool Win32Window::ShowMainWindow()
{
    // ShowWindow reports whether the window was visible before, so showing a hidden window gives
    // false without having failed.
    return ShowWindow(m_window, SW_SHOWNORMAL) != 0;
}

RECT Win32Window::ClientArea() const
{
    RECT area{};
    GetClientRect(m_window, &area);
    return area;
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *object = static_cast<Win32Window *>(create->lpCreateParams);
        // Messages sent before this point find no object and get the default handling.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
        enableNonClientDpiScaling(window);
        object->m_window = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    auto *object = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY) {
        // The last message of the window: nothing may reach the object through it afterwards.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (object == nullptr)
        return DefWindowProcW(window, message, wparam, lparam);
    return object->HandleMessage(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // Cleared first, so a later CloseWindow does not destroy the same window twice.
        m_window = nullptr;
        OnDestroyed();
        unregisterWindowClassWhenUnused();
        if (m_quitWhenClosed)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        // The system suggests a rectangle fitted to the new DPI; the size change then brings
        // WM_SIZE, which resizes the child view.
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE: {
        const RECT area = ClientArea();
        if (m_childView != nullptr)
            MoveWindow(m_childView, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
        return 0;
    }
    case WM_ACTIVATE:
        if (m_childView != nullptr)
            SetFocus(m_childView);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplyTitleBarTheme(window);
        return 0;
    default:
        // The argument, not the stored handle: the stored one is gone from WM_DESTROY on.
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

// Follows the user's app theme: a stored 0 means dark and gives TRUE, any other value gives FALSE.
// If the value cannot be read, the title bar is left as it is.
void ApplyTitleBarTheme(HWND window)
{
    DWORD lightTheme = 0;
    DWORD size = sizeof(lightTheme);
    if (RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr, &lightTheme,
                     &size) != ERROR_SUCCESS)
        return;
    const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kDarkModeAttribute, &dark, sizeof(dark));
}

} // namespace tembrel::host
