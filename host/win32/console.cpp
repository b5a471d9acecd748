/*
 * Gives the process's output a console to go to, the parent's or a new one. Streams are reopened
 * first and resynchronized last, so that errors left by earlier writes are cleared on the new
 * target.
 */
#include "host/win32/console.h"

#include "host/win32/engine/embedding.h"

#include <windows.h>

#include <cstdio>
#include <initializer_list>
#include <io.h>

namespace tembrel::host {

namespace {

bool ReopenOnConsole(FILE *stream)
{
    return std::freopen("CONOUT$", "w", stream) != nullptr;
}

// A GUI process can have a negative descriptor, or the handle -2, for a stream that leads nowhere.
bool IsConnected(FILE *stream)
{
    const int descriptor = _fileno(stream);
    if (descriptor < 0)
        return false;
    const intptr_t handle = _get_osfhandle(descriptor);
    return handle != 0 && handle != -1 && handle != -2;
}

} // namespace

void AttachParentConsole()
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (IsDebuggerPresent())
            AttachDebugConsole();
        return;
    }
    bool reopened = false;
    for (FILE *stream : {stdout, stderr}) {
        // The call stands first in the ||, so success with stdout does not skip stderr.
        if (!IsConnected(stream))
            reopened = ReopenOnConsole(stream) || reopened;
    }
    if (reopened)
        resynchronizeOutputStreams();
}

void AttachDebugConsole()
{
    if (!AllocConsole())
        return;
    if (!ReopenOnConsole(stdout))
        _dup2(_fileno(stdout), 1);
    if (!ReopenOnConsole(stderr))
        _dup2(_fileno(stdout), 2);
    resynchronizeOutputStreams();
}

} // namespace tembrel::host
