#pragma once

#include <windows.h>

namespace tembrel::host {

using GetMessageFunction = BOOL(WINAPI *)(LPMSG, HWND, UINT, UINT);

// Translates and dispatches the thread's messages until the quit message (exit code 0) or an error of
// `getMessage` (exit code 1).
int RunMessageLoop(GetMessageFunction getMessage = &GetMessageW);

} // namespace tembrel::host
