// An application library for the host's tests, loaded as data\app.so. Its entry point records what it received
// and how the main window was at that moment, and watches the main thread's messages for the rest of the run:
//   entry <argc> / arg <hex of the UTF-8 bytes> ... / asset <folder> / main-window <hidden|visible|missing>
//   frame (the engine drew a frame) / show (the main window was shown)
// TEMBREL_TEST_HOLD_FRAMES=1 keeps the engine from drawing any frame; TEMBREL_TEST_APP_FAIL=1 makes the entry
// point fail.
#include "app/app_entry.h"
#include "tests/host/win32/programs/test_record.h"

namespace {

constexpr char kHostWindowClass[] = "TembrelHostWindow";
constexpr char kViewClass[] = "TembrelEngineView";
constexpr UINT kFrameMessage = WM_APP + 1;

bool isSet(const wchar_t *variable)
{
    wchar_t value[8] = {};
    return GetEnvironmentVariableW(variable, value, 8) > 0 && value[0] == L'1';
}

std::string hex(const char *text)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char *c = text; *c != 0; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xf];
    }
    return out;
}

HWND mainWindow()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM result) -> BOOL {
            if (tembrel::test::className(window) != kHostWindowClass)
                return TRUE;
            *reinterpret_cast<HWND *>(result) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

LRESULT CALLBACK watchSentMessages(int code, WPARAM wparam, LPARAM lparam)
{
    const auto *sent = reinterpret_cast<const CWPSTRUCT *>(lparam);
    if (code == HC_ACTION && sent->message == WM_SHOWWINDOW && sent->wParam == TRUE &&
        tembrel::test::className(sent->hwnd) == kHostWindowClass)
        tembrel::test::appendRecord("show");
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK watchPostedMessages(int code, WPARAM wparam, LPARAM lparam)
{
    auto *posted = reinterpret_cast<MSG *>(lparam);
    if (code == HC_ACTION && wparam == PM_REMOVE && posted->message == kFrameMessage &&
        tembrel::test::className(posted->hwnd) == kViewClass) {
        if (isSet(L"TEMBREL_TEST_HOLD_FRAMES"))
            posted->message = WM_NULL;
        else
            tembrel::test::appendRecord("frame");
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

} // namespace

extern "C" __declspec(dllexport) const char *tembrel_app_main(const char *assetDir, int argc, const char *const *argv)
{
    using tembrel::test::appendRecord;
    appendRecord("entry " + std::to_string(argc));
    for (int index = 0; index < argc; ++index)
        appendRecord("arg " + hex(argv[index]));
    appendRecord(std::string("asset ") + assetDir);
    const HWND window = mainWindow();
    appendRecord(std::string("main-window ") + (window == nullptr         ? "missing"
                                                : IsWindowVisible(window) ? "visible"
                                                                          : "hidden"));

    // The hooks outlive the entry point: the library stays loaded until the process ends.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&tembrel_app_main), &self);
    SetWindowsHookExW(WH_CALLWNDPROC, watchSentMessages, nullptr, GetCurrentThreadId());
    SetWindowsHookExW(WH_GETMESSAGE, watchPostedMessages, nullptr, GetCurrentThreadId());

    if (isSet(L"TEMBREL_TEST_APP_FAIL"))
        return nullptr;
    return "qrc:/test/Root.qml";
}
