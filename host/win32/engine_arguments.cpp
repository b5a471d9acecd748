/*
 * Splits a command line with the system's own parser and converts each argument to UTF-8.
 */
#include "host/win32/engine_arguments.h"

#include "host/win32/wide_text.h"

#include <windows.h>

#include <shellapi.h>

namespace tembrel::host {

std::vector<std::string> CollectEngineArguments()
{
    return EngineArgumentsOf(GetCommandLineW());
}

std::vector<std::string> EngineArgumentsOf(const wchar_t *commandLine)
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(commandLine, &count);
    if (arguments == nullptr)
        return {};
    std::vector<std::string> converted;
    // Starts at 1 because entry 0 is the program name.
    for (int index = 1; index < count; ++index)
        converted.push_back(WideToUtf8(arguments[index]));
    // The pointers and their texts share one allocation, so a single free releases everything.
    LocalFree(arguments);
    return converted;
}

} // namespace tembrel::host
