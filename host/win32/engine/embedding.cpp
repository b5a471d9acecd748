#include "host/win32/engine/embedding.h"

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

} // namespace tembrel::host
