// The host as it ships, started under Wine by CreateProcessW, with a test application library in data\app.so.
#include "tests/host/win32/programs/host_run.h"

#include <gtest/gtest.h>

#include <algorithm>

using tembrel::test::HostLayout;
using tembrel::test::HostRunOptions;
using tembrel::test::runHost;

namespace {

constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// The system DPI that Wine reports for every monitor, read by each process when it starts.
class ScopedSystemDpi
{
public:
    // Must be constructed before the host is started, since a running process keeps the DPI it has
    // read.
    explicit ScopedSystemDpi(DWORD dpi) { set(dpi); }
    ~ScopedSystemDpi() { set(96); }

private:
    static void set(DWORD dpi)
    {
        RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &dpi, sizeof(dpi));
    }
};

// Without a value the entry is deleted, which is a state of its own: neither light (1) nor dark
// (0) is set.
void setLightTheme(std::optional<DWORD> value)
{
    if (value)
        RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme", REG_DWORD, &*value, sizeof(DWORD));
    else
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme");
}

// Finds the first line equal to the whole text, or gives -1. As the record is in order, comparing
// two results tells which event came first.
ptrdiff_t indexOf(const std::vector<std::string> &record, const std::string &line)
{
    const auto found = std::find(record.begin(), record.end(), line);
    return found == record.end() ? -1 : found - record.begin();
}

std::vector<std::string> linesStartingWith(const std::vector<std::string> &record, const std::string &prefix)
{
    std::vector<std::string> matching;
    std::copy_if(record.begin(), record.end(), std::back_inserter(matching),
                 [&](const std::string &line) { return line.rfind(prefix, 0) == 0; });
    return matching;
}

// Two lowercase digits per byte, so "hi" becomes "6869". The unsigned type matters for UTF-8 bytes
// above 0x7f, which could otherwise be negative and give a wrong index.
std::string hex(const std::string &text)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char byte : text) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xf];
    }
    return out;
}

// Widens char by char, which is right for ASCII only; the case names passed in here become parts
// of folder names.
std::wstring widened(const char *ascii)
{
    return std::wstring(ascii, ascii + std::char_traits<char>::length(ascii));
}

// Joins the record again for failure messages.
std::string recordText(const std::vector<std::string> &record)
{
    std::string text;
    for (const std::string &line : record)
        text += line + '\n';
    return text;
}

// A system DPI and the outer window rectangle expected at it, in physical pixels. At 144 the scale
// is 1.5: the origin 10 becomes 15, and the size 1280 x 720 becomes 1920 x 1080, so right and
// bottom are 1935 and 1095.
struct DpiCase
{
    DWORD dpi;
    RECT rectangle;
};

class HostWindowAtDpi : public testing::TestWithParam<DpiCase>
{
};

} // namespace

TEST_P(HostWindowAtDpi, OpensHiddenAtTheScaledRectangleAndShowsAfterTheFirstFrame)
{
    const DpiCase &expected = GetParam();
    const ScopedSystemDpi dpi(expected.dpi);
    const HostLayout layout = HostLayout::make(L"dpi-" + std::to_wstring(expected.dpi), true);

    // The engine's view is the window's child, fills its client area and takes drops.
    bool viewFillsTheClientArea = false;
    bool viewAcceptsFiles = false;
    HostRunOptions options;
    // Runs inside runHost while the window still exists, so the results are kept in locals and
    // checked after the run.
    options.whenShown = [&](HWND window) {
        const HWND view = FindWindowExW(window, nullptr, L"TembrelEngineView", nullptr);
        RECT client{};
        RECT placed{};
        GetClientRect(window, &client);
        GetWindowRect(view, &placed);
        // A client rectangle starts at 0,0, so its right and bottom are its size. The view's
        // rectangle is in screen coordinates and has to be subtracted first. With no view found,
        // both flags end up false.
        viewFillsTheClientArea = view != nullptr && placed.right - placed.left == client.right &&
                                 placed.bottom - placed.top == client.bottom;
        viewAcceptsFiles = (GetWindowLongW(view, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
    };

    const auto result = runHost(layout, options);

    EXPECT_EQ(result.exitCode, 0u) << result.standardError;
    ASSERT_TRUE(result.shown);
    EXPECT_TRUE(viewFillsTheClientArea);
    EXPECT_TRUE(viewAcceptsFiles);
    EXPECT_EQ(result.shownRectangle.left, expected.rectangle.left);
    EXPECT_EQ(result.shownRectangle.top, expected.rectangle.top);
    EXPECT_EQ(result.shownRectangle.right, expected.rectangle.right);
    EXPECT_EQ(result.shownRectangle.bottom, expected.rectangle.bottom);
    const std::string record = recordText(result.record);
    EXPECT_GE(indexOf(result.record, "entry 0"), 0) << record;
    EXPECT_GE(indexOf(result.record, "main-window hidden"), 0) << record;
    const ptrdiff_t frame = indexOf(result.record, "frame");
    const ptrdiff_t show = indexOf(result.record, "show");
    // Has to stop the test here: with a missing frame at -1, a show line at 0 would pass the order
    // check below.
    ASSERT_GE(frame, 0) << record;
    EXPECT_GT(show, frame) << record;
    // Counts by prefix, so a second show line fails the test even if it carries more text.
    EXPECT_EQ(linesStartingWith(result.record, "show").size(), 1u) << record;
}

// At 125 % the origin 12.5 is truncated to 12.
INSTANTIATE_TEST_SUITE_P(Dpi, HostWindowAtDpi,
                         testing::Values(DpiCase{96, {10, 10, 1290, 730}}, DpiCase{120, {12, 12, 1612, 912}},
                                         DpiCase{144, {15, 15, 1935, 1095}}),
                         [](const testing::TestParamInfo<DpiCase> &info) { return std::to_string(info.param.dpi); });

TEST(HostWindow, StaysHiddenWhileTheEngineDrawsNoFrame)
{
    const HostLayout layout = HostLayout::make(L"no-frame", true);
    HostRunOptions options;
    options.environment = {{L"TEMBREL_TEST_HOLD_FRAMES", L"1"}};
    // With no visible window, the run is closed after one second of hiding; otherwise it would
    // last until the runner's time limit and fail there.
    options.closeWhenHiddenForMs = 1000;

    const auto result = runHost(layout, options);

    EXPECT_EQ(result.exitCode, 0u) << result.standardError;
    EXPECT_FALSE(result.shown);
    EXPECT_EQ(indexOf(result.record, "show"), -1) << recordText(result.record);
}

// A theme setting and the complete list of attribute calls it should lead to, in order. An empty
// list means that no call may be recorded.
struct ThemeCase
{
    const char *name;
    std::optional<DWORD> appsUseLightTheme;
    std::vector<std::string> calls;
};

class HostTitleBar : public testing::TestWithParam<ThemeCase>
{
};

// The attribute is the reverse of the setting: AppsUseLightTheme 0 expects the value 1 and 1
// expects 0. When the setting is absent, neither creation nor the colorization change may touch
// the attribute.
TEST_P(HostTitleBar, FollowsTheAppThemeAtCreationAndOnColorizationChanges)
{
    const ThemeCase &theme = GetParam();
    setLightTheme(theme.appsUseLightTheme);
    const HostLayout layout = HostLayout::make(L"theme-" + widened(theme.name), true);
    HostRunOptions options;
    // Posted before runHost posts WM_CLOSE to the same window, so the host takes it from its queue
    // first.
    options.whenShown = [](HWND window) { PostMessageW(window, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0); };

    const auto result = runHost(layout, options);
    // Removed right after the run, before the checks, so the following tests start without a
    // setting.
    setLightTheme(std::nullopt);

    EXPECT_EQ(result.exitCode, 0u) << result.standardError;
    EXPECT_TRUE(result.shown);
    EXPECT_EQ(linesStartingWith(result.record, "dwm "), theme.calls) << recordText(result.record);
}

// The dark-mode attribute (20) as a 4-byte boolean: once at creation, once for the colorization change.
INSTANTIATE_TEST_SUITE_P(
    Theme, HostTitleBar,
    testing::Values(ThemeCase{"dark", 0, {"dwm TembrelHostWindow 20 1 4", "dwm TembrelHostWindow 20 1 4"}},
                    ThemeCase{"light", 1, {"dwm TembrelHostWindow 20 0 4", "dwm TembrelHostWindow 20 0 4"}},
                    ThemeCase{"absent", std::nullopt, {}}),
    [](const testing::TestParamInfo<ThemeCase> &info) { return std::string(info.param.name); });

// One way to prevent the start, by leaving out the library or by setting a variable, and the text
// that standard error must begin with.
struct FailureCase
{
    const char *name;
    bool withApplication;
    std::vector<std::pair<std::wstring, std::wstring>> environment;
    std::string reason;
};

class HostStartFailure : public testing::TestWithParam<FailureCase>
{
};

// The window never becomes visible and no close time is set, so the run ends only because the host
// exits by itself.
TEST_P(HostStartFailure, ExitsWithOneAndTheReasonOnStandardErrorWithoutShowingTheWindow)
{
    const FailureCase &failure = GetParam();
    const HostLayout layout = HostLayout::make(L"fail-" + widened(failure.name), failure.withApplication);
    HostRunOptions options;
    options.environment = failure.environment;

    const auto result = runHost(layout, options);

    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_FALSE(result.shown);
    EXPECT_EQ(indexOf(result.record, "show"), -1) << recordText(result.record);
    // The specific reason has to come first, at position 0, while the general message may follow
    // anywhere.
    EXPECT_EQ(result.standardError.rfind(failure.reason, 0), 0u) << result.standardError;
    EXPECT_NE(result.standardError.find("Failed to create view controller."), std::string::npos)
        << result.standardError;
}

INSTANTIATE_TEST_SUITE_P(
    Start, HostStartFailure,
    testing::Values(FailureCase{"NoApplicationLibrary", false, {}, "Cannot load the application library: "},
                    FailureCase{"ApplicationDoesNotStart",
                                true,
                                {{L"TEMBREL_TEST_APP_FAIL", L"1"}},
                                "The application did not start."}),
    [](const testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

// The first record line gives the number of arguments and the next five give one argument each.
// The unconvertible argument keeps its place as an empty entry, so those after it do not move up.
TEST(HostArguments, ReachTheApplicationOneEntryPerArgumentAnUnconvertibleOneEmpty)
{
    const HostLayout layout = HostLayout::make(L"arguments", true);
    HostRunOptions options;
    // A space, an empty argument, an unpaired surrogate, text beyond Latin-1 and escaped quotes.
    options.arguments = L"\"with space\" \"\" \xD800 \u00e9\u2192\U0001F600 \"say \\\"hi\\\"\"";

    const auto result = runHost(layout, options);

    EXPECT_EQ(result.exitCode, 0u) << result.standardError;
    // Arguments are recorded as hex digits of their UTF-8 bytes, which keeps spaces and quotes
    // from disturbing the line format. The escaped bytes are the three characters beyond ASCII,
    // two, three and four bytes long.
    const std::vector<std::string> expected = {
        "entry 5",
        "arg " + hex("with space"),
        "arg ",
        "arg ",
        "arg " + hex("\xc3\xa9\xe2\x86\x92\xf0\x9f\x98\x80"),
        "arg " + hex("say \"hi\""),
    };
    // Takes at most six lines, so a shorter record ends in a readable mismatch and not in a read
    // past its end.
    const std::vector<std::string> entry(result.record.begin(),
                                         result.record.begin() + std::min<size_t>(result.record.size(), 6));
    EXPECT_EQ(entry, expected) << recordText(result.record);
    const std::vector<std::string> asset = linesStartingWith(result.record, "asset ");
    ASSERT_EQ(asset.size(), 1u);
    // Skips the six characters of "asset ".
    const std::string folder = asset.front().substr(6);
    // The folder must be the one beside the started program, although runHost starts it from a
    // different working folder.
    EXPECT_EQ(folder, layout.folder.string() + "\\data\\assets");
}

namespace {

// Returns the whole screen buffer as one string, row after row with no line breaks: a buffer of 80
// x 25 gives 2000 characters. A message wrapped at the right edge therefore stays in one piece and
// can be found with a plain search.
std::wstring consoleText(HANDLE console)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(console, &info);
    std::wstring text(static_cast<size_t>(info.dwSize.X) * info.dwSize.Y, L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(console, text.data(), static_cast<DWORD>(text.size()), COORD{0, 0}, &read);
    text.resize(read);
    return text;
}

} // namespace

// Started from a console without redirection, the host writes its failure line to that console.
TEST(HostConsole, StartedFromAConsoleWritesToIt)
{
    // A process can have only one console, so AllocConsole would fail while the test still has its
    // own.
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    // Reading the buffer back needs GENERIC_READ as well as write access. The handle names the new
    // console's active screen buffer, whatever the standard handles point to.
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(console, INVALID_HANDLE_VALUE);
    const HostLayout layout = HostLayout::make(L"console", false);
    HostRunOptions options;
    // The host gets no standard handles from the runner, so its messages are looked for in the
    // console and not in standardError.
    options.redirectStandardStreams = false;

    const auto result = runHost(layout, options);
    // Read before FreeConsole, as the buffer goes away with the last process attached to its
    // console.
    const std::wstring text = consoleText(console);
    CloseHandle(console);
    FreeConsole();

    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_NE(text.find(L"Cannot load the application library: "), std::wstring::npos);
    EXPECT_NE(text.find(L"Failed to create view controller."), std::wstring::npos);
}
