#pragma once

#include <windows.h>

#include <string>

namespace tembrel::host {

// The host's top-level window: registers the window class once, creates the native window at a DPI-scaled
// position and size, routes every message to its object, keeps one child view filling its client area and
// follows the user's app theme in the title bar.
class Win32Window
{
public:
    struct Point
    {
        int x;
        int y;
    };
    struct Size
    {
        int width;
        int height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the native window, hidden, with origin and size in logical pixels (96 DPI) scaled by the DPI of
    // the monitor nearest to the origin. False when the window cannot be created or `OnCreated` fails.
    bool OpenWindow(const std::wstring &title, Point origin, Size size);
    void CloseWindow();
    // When set, the destruction of the native window ends the message loop.
    void SetQuitWhenClosed(bool quitWhenClosed) { m_quitWhenClosed = quitWhenClosed; }
    void SetChildView(HWND child);
    bool ShowMainWindow();
    RECT ClientArea() const;
    HWND GetHandle() const { return m_window; }

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    // The class every host window is created with.
    static constexpr wchar_t kWindowClassName[] = L"TembrelHostWindow";

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool OnCreated() { return true; }
    virtual void OnDestroyed() {}

private:
    bool m_quitWhenClosed = false;
    HWND m_window = nullptr;
    HWND m_childView = nullptr;
};

// Gives the window's title bar the dark look when the user's app theme is dark ("AppsUseLightTheme" 0) and the
// light one when it is light; leaves it as the system draws it when the setting cannot be read.
void ApplyTitleBarTheme(HWND window);

} // namespace tembrel::host
