// The host's own pieces in-process under Wine: text conversion, arguments, the message loop, the window and the
// drop receiver.
#include "app/app_entry.h"
#include "host/win32/engine/plugin_registrar.h"
#include "host/win32/engine_arguments.h"
#include "host/win32/message_loop.h"
#include "host/win32/plugins/drop_receiver.h"
#include "host/win32/wide_text.h"
#include "host/win32/win32_window.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>

using namespace tembrel::host;

namespace {

// A row of the table. The name becomes the suffix of the generated test, so it has to be unique
// and made of letters, digits and underscores. An empty utf8 stands both for empty input and for
// input that is refused.
struct Conversion
{
    const char *name;
    std::wstring wide;
    std::string utf8;
};

class WideToUtf8Case : public testing::TestWithParam<Conversion>
{
};

} // namespace

TEST_P(WideToUtf8Case, ConvertsValidUtf16AndRefusesTheRest)
{
    EXPECT_EQ(WideToUtf8(GetParam().wide.c_str()), GetParam().utf8);
}

// Refusal covers the whole text: for a, 0xD800, z the result is empty, not the two good letters.
// In the last row 0x7ffe letters and the two halves of the pair make 0x8000 units, so a cap of
// 0x7fff keeps the high half and loses the low one.
INSTANTIATE_TEST_SUITE_P(
    Texts, WideToUtf8Case,
    testing::Values(Conversion{"Empty", L"", ""}, Conversion{"Ascii", L"plain text", "plain text"},
                    Conversion{"BeyondLatin1", L"\u00e9\u2026\u2192", "\xc3\xa9\xe2\x80\xa6\xe2\x86\x92"},
                    Conversion{"SurrogatePair", L"\U0001F600", "\xf0\x9f\x98\x80"},
                    Conversion{"UnpairedHigh", L"a\xD800z", ""}, Conversion{"UnpairedLow", L"\xDC00", ""},
                    Conversion{"ReversedPair", L"\xDE00\xD83D", ""},
                    // The cap falls between the halves of a pair: what is left ends in an unpaired surrogate.
                    Conversion{"PairCutByTheCap", std::wstring(0x7ffe, L'a') + L"\U0001F600", ""}),
    [](const testing::TestParamInfo<Conversion> &info) { return std::string(info.param.name); });

TEST(WideToUtf8, NullGivesTheEmptyTextAndInputBeyondTheCapIsIgnored)
{
    EXPECT_EQ(WideToUtf8(nullptr), "");
    // 40000 units are 7233 more than the cap of 0x7fff (32767). Text cut between whole characters
    // is still converted, unlike text cut inside a pair.
    const std::wstring longText(40000, L'x');
    EXPECT_EQ(WideToUtf8(longText.c_str()), std::string(0x7fff, 'x'));
}

TEST(EngineArguments, OneEntryPerArgumentAfterTheProgramName)
{
    EXPECT_EQ(EngineArgumentsOf(L"tembrel.exe"), std::vector<std::string>{});
    // The quoted empty argument and the lone surrogate, which cannot be converted, each still give
    // an empty entry, so the arguments after them keep their positions.
    EXPECT_EQ(EngineArgumentsOf(L"\"C:\\Program Files\\Tembrel\\tembrel.exe\" one \"two words\" \"\" \xD800 last"),
              (std::vector<std::string>{"one", "two words", "", "", "last"}));
    // Backslashes are special only before a quote: in the first argument two of them followed by a
    // quote give one backslash and open a quoted part, which keeps the space. Those of the server
    // path stay as they are.
    EXPECT_EQ(EngineArgumentsOf(L"tembrel.exe a\\\\\"b c\" \\\\server\\share"),
              (std::vector<std::string>{"a\\b c", "\\\\server\\share"}));
}

TEST(EngineArguments, TheProcessOwnCommandLineDropsTheProgramName)
{
    int count = 0;
    // The count includes the program name, hence the count - 1 below. The array and its strings
    // are one block, which a single LocalFree releases.
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    ASSERT_NE(arguments, nullptr);
    LocalFree(arguments);
    EXPECT_EQ(CollectEngineArguments().size(), static_cast<size_t>(count - 1));
}

namespace {

// At namespace scope because a timer callback is a plain function and cannot capture; the test
// sets it to zero before use.
int dispatchedTimers = 0;

void CALLBACK countTimer(HWND, UINT, UINT_PTR, DWORD)
{
    ++dispatchedTimers;
}

// GetMessageW reports an error as -1, which is not zero, so a loop that only tests for zero would
// take it for a message. This one fails on every call, and such a loop would never end.
BOOL WINAPI failingGetMessage(LPMSG, HWND, UINT, UINT)
{
    return -1;
}

} // namespace

TEST(MessageLoop, DispatchesUntilTheQuitMessageAndEndsWithZero)
{
    dispatchedTimers = 0;
    // A thread timer message carries its callback, which DispatchMessageW calls.
    PostThreadMessageW(GetCurrentThreadId(), WM_TIMER, 1, reinterpret_cast<LPARAM>(&countTimer));
    // The quit message is handed out only once the posted messages are used up, so the timer is
    // dispatched first. The exit code 3 must not show in the result of the loop.
    PostQuitMessage(3);
    EXPECT_EQ(RunMessageLoop(), 0);
    EXPECT_EQ(dispatchedTimers, 1);
}

TEST(MessageLoop, AnErrorOfGetMessageEndsTheLoopWithOne)
{
    EXPECT_EQ(RunMessageLoop(&failingGetMessage), 1);
}

namespace {

// A window whose creation step can be made to fail, and that counts its destruction steps.
class ProbeWindow : public Win32Window
{
public:
    // Read during OpenWindow, so a test has to clear it before opening.
    bool createSucceeds = true;
    int destroyedSteps = 0;

protected:
    bool OnCreated() override { return createSucceeds; }
    void OnDestroyed() override { ++destroyedSteps; }
};

// The 10 by 10 size differs from every client area used here, so a view that was not resized is
// noticed.
HWND makeChild(HWND parent)
{
    return CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

RECT rectangleIn(HWND parent, HWND child)
{
    RECT rectangle{};
    GetWindowRect(child, &rectangle);
    // With a count of 2 the rectangle is mapped as two points, left/top and right/bottom, from
    // screen coordinates to those of the parent's client area.
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT *>(&rectangle), 2);
    return rectangle;
}

bool isWindowClassRegistered()
{
    // Only the success of the lookup matters; the class data it fills in is not read.
    WNDCLASSW windowClass;
    return GetClassInfoW(GetModuleHandleW(nullptr), Win32Window::kWindowClassName, &windowClass) != 0;
}

} // namespace

TEST(Win32Window, OpensHiddenAndTheChildViewFollowsTheClientAreaAndGetsTheFocus)
{
    ProbeWindow window;
    ASSERT_TRUE(window.OpenWindow(L"probe", {10, 10}, {400, 300}));
    const HWND handle = window.GetHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(IsWindowVisible(handle));
    wchar_t title[16] = {};
    GetWindowTextW(handle, title, 16);
    EXPECT_STREQ(title, L"probe");

    // The child starts under the desktop, so the parent found below can only come from
    // SetChildView.
    const HWND child = makeChild(GetDesktopWindow());
    window.SetChildView(child);
    EXPECT_EQ(GetParent(child), handle);
    // 640 by 480 is the size of the whole window with its frame, so the child is compared with the
    // client area and not with these numbers.
    SetWindowPos(handle, nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    const RECT client = window.ClientArea();
    const RECT placed = rectangleIn(handle, child);
    EXPECT_EQ(placed.right - placed.left, client.right);
    EXPECT_EQ(placed.bottom - placed.top, client.bottom);
    EXPECT_EQ(placed.left, 0);

    // The focus is taken away first, so that the check cannot pass on a focus left from before.
    // SendMessageW returns after the window has handled the message, so no message loop is needed.
    SetFocus(nullptr);
    SendMessageW(handle, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), child);
}

TEST(Win32Window, TakesTheRectangleSuggestedOnADpiChange)
{
    ProbeWindow window;
    ASSERT_TRUE(window.OpenWindow(L"probe", {10, 10}, {400, 300}));
    // In screen coordinates, 600 wide and 450 high. Position and size both differ from those given
    // at opening, so each of the four edges shows whether the suggestion was taken.
    RECT suggested{30, 40, 630, 490};
    SendMessageW(window.GetHandle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    RECT now{};
    GetWindowRect(window.GetHandle(), &now);
    EXPECT_EQ(now.left, 30);
    EXPECT_EQ(now.top, 40);
    EXPECT_EQ(now.right, 630);
    EXPECT_EQ(now.bottom, 490);
}

TEST(Win32Window, AFailingCreationStepFailsTheOpening)
{
    ProbeWindow window;
    window.createSucceeds = false;
    EXPECT_FALSE(window.OpenWindow(L"probe", {10, 10}, {400, 300}));
}

TEST(Win32Window, DestroyingTheWindowRunsTheDestructionStepQuitsWhenAskedAndFreesTheClass)
{
    {
        ProbeWindow window;
        ASSERT_TRUE(window.OpenWindow(L"probe", {10, 10}, {400, 300}));
        window.SetQuitWhenClosed(true);
        // Only the difference is checked, so steps counted before this point do not matter.
        const int before = window.destroyedSteps;
        const HWND handle = window.GetHandle();
        DestroyWindow(handle);
        EXPECT_EQ(window.GetHandle(), nullptr);
        EXPECT_EQ(window.destroyedSteps, before + 1);
        MSG message;
        // PM_REMOVE also keeps the quit message from ending the loop of a later test on this
        // thread.
        ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        EXPECT_EQ(message.wParam, 0u);
        EXPECT_TRUE(isWindowClassRegistered()); // the object is still there
    }
    // The class goes with the object, not with the window: the handle was already null inside the
    // block while the class was still registered.
    EXPECT_FALSE(isWindowClassRegistered());
}

namespace {

// A drop of the given paths as the shell hands it over: DROPFILES followed by the wide paths, each ended by a
// null, and one null more.
HDROP makeDrop(const std::vector<std::wstring> &paths)
{
    // Starts at 1 for the closing null. The two paths of the test below have 18 and 7 characters,
    // which gives 1 + 19 + 8 = 28.
    size_t characters = 1;
    for (const std::wstring &path : paths)
        characters += path.size() + 1;
    // GHND clears the memory. The loop below never writes the closing null and relies on that.
    const HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + characters * sizeof(wchar_t));
    auto *drop = static_cast<DROPFILES *>(GlobalLock(memory));
    // The offset of the first path from the start of the structure, in bytes.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    auto *cursor = reinterpret_cast<wchar_t *>(drop + 1);
    for (const std::wstring &path : paths) {
        // The extra character copies the null that ends the path.
        std::memcpy(cursor, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
        cursor += path.size() + 1;
    }
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

} // namespace

TEST(DropReceiver, SendsTheDroppedPathsInOrderToTheApplication)
{
    const HWND view = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    PluginRegistrar registrar(TEMBREL_DROP_PLUGIN_NAME, view);
    std::vector<ChannelEvent> received;
    registrar.setApplicationListener([&](const ChannelEvent &event) { received.push_back(event); });
    RegisterDropReceiver(registrar);
    EXPECT_NE(GetWindowLongW(view, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);

    // No value means that no receiver took the message; the 0 for the drop below is an answer to
    // it.
    EXPECT_EQ(registrar.offerWindowMessage(view, WM_MOUSEMOVE, 0, 0), std::nullopt);
    const HDROP drop = makeDrop({L"C:\\photos\\caf\u00e9.jpg", L"C:\\docs"});
    EXPECT_EQ(registrar.offerWindowMessage(view, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0), 0);

    // Both paths travel in one event, not in one event each.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].name, "dropped");
    EXPECT_EQ(received[0].values, (std::vector<std::string>{"C:\\photos\\caf\xc3\xa9.jpg", "C:\\docs"}));
    DestroyWindow(view);
}
