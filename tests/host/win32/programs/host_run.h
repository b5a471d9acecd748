#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tembrel::test {

// A folder holding a copy of the host as it ships: tembrel.exe, the recording dwmapi.dll beside it and, unless
// left out, data\app.so (the test application).
struct HostLayout
{
    std::filesystem::path folder;

    static HostLayout make(const std::wstring &name, bool withApplication);
    std::filesystem::path executable() const { return folder / L"tembrel.exe"; }
};

struct HostRunOptions
{
    std::wstring arguments;                                         // the command line after the program
    std::vector<std::pair<std::wstring, std::wstring>> environment; // set for the host only
    std::function<void(HWND)> whenShown;                            // runs once, before the window is closed
    std::optional<DWORD> closeWhenHiddenForMs;                      // close a window that stayed hidden this long
    bool redirectStandardStreams = true;                            // else the host starts with none, as from a console
};

struct HostRunResult
{
    DWORD exitCode = STILL_ACTIVE;
    bool shown = false;
    RECT shownRectangle{};
    std::string standardError;
    std::vector<std::string> record; // the lines of TEMBREL_TEST_RECORD, in order
};

// Starts the host with CreateProcessW from another working folder, closes its main window with WM_CLOSE once it
// is shown (or has stayed hidden long enough) and waits for the process to end.
HostRunResult runHost(const HostLayout &layout, const HostRunOptions &options);

// The folder of the built programs (bin) and of the fixtures the layouts are made of.
std::filesystem::path programFolder();

} // namespace tembrel::test
