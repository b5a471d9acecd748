#pragma once

#include <windows.h>

#include <string>

namespace tembrel::host {

// The DPI of a monitor (its effective DPI; 96 when the system cannot tell).
UINT monitorDpi(HMONITOR monitor);

// Makes the engine's own output (standard output and error of the run time) follow the process's standard
// streams after they have been reopened, for example on a console attached late.
void resynchronizeOutputStreams();

// The system's text for an error code (GetLastError), in UTF-8.
std::string systemMessage(DWORD error);

// Writes why something failed to standard error as one line, flushed at once.
void reportFailure(const std::string &reason);

} // namespace tembrel::host
