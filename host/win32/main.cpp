#include "host/win32/console.h"
#include "host/win32/engine_arguments.h"
#include "host/win32/engine_window.h"
#include "host/win32/message_loop.h"

#include <windows.h>

namespace {
constexpr wchar_t kTitle[] = L"Tembrel";
constexpr tembrel::host::Win32Window::Point kOrigin{10, 10};
constexpr tembrel::host::Win32Window::Size kSize{1280, 720};
} // namespace

// Opens the main window with the application library found at data\app.so beside the executable. Exits 0 when
// the window has been closed and 1 when the window or the engine cannot be created.
int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    using namespace tembrel::host;
    AttachParentConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    int exitCode = 0;
    {
        // The window and its engine go, the application's services stopping with them, while COM is still there.
        EngineWindow window(EngineProject::inDataFolder(CollectEngineArguments()));
        if (!window.OpenWindow(kTitle, kOrigin, kSize))
            return 1;
        window.SetQuitWhenClosed(true);
        exitCode = RunMessageLoop();
    }
    CoUninitialize();
    return exitCode;
}
