/*
 * Small helpers around Windows calls and the standard streams. A caller typically turns an error
 * code into text with systemMessage() and passes the finished reason to reportFailure().
 */
#include "host/win32/engine/embedding.h"

#include "host/win32/wide_text.h"

#include <shellscalingapi.h>

#include <cstdio>
#include <iostream>

namespace tembrel::host {

namespace {
constexpr UINT kDefaultDpi = 96;
} // namespace

UINT monitorDpi(HMONITOR monitor)
{
    UINT x = 0;
    UINT y = 0;
    if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) || x == 0)
        return kDefaultDpi;
    return x;
}

void resynchronizeOutputStreams()
{
    std::ios::sync_with_stdio(true);
    // A write to a stream without a console leaves its error flags set, which would silence it for good.
    std::clearerr(stdout);
    std::clearerr(stderr);
    std::cout.clear();
    std::cerr.clear();
}

std::string systemMessage(DWORD error)
{
    // FormatMessageW allocates this buffer itself, hence the cast of its address below and the
    // LocalFree. On failure it stays null, which LocalFree accepts, and the code is shown instead,
    // as in "error 12345".
    wchar_t *text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring message = length == 0 ? L"error " + std::to_wstring(error) : std::wstring(text, length);
    LocalFree(text);
    // System messages end in a line break, which would split a one-line report.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return WideToUtf8(message.c_str());
}

void reportFailure(const std::string &reason)
{
    std::fputs((reason + '\n').c_str(), stderr);
    std::fflush(stderr);
}

} // namespace tembrel::host
