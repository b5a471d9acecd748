#include "host/win32/message_loop.h"

namespace tembrel::host {

int RunMessageLoop(GetMessageFunction getMessage)
{
    MSG message;
    BOOL result;
    // -1 is an error, and retrying it would only spin.
    while ((result = getMessage(&message, nullptr, 0, 0)) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return result == 0 ? 0 : 1;
}

} // namespace tembrel::host
