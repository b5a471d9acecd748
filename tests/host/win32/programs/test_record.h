#pragma once

#include <windows.h>

#include <string>

namespace tembrel::test {

// Appends one line to the file named by TEMBREL_TEST_RECORD, so that what happens inside the host can be read
// by the test that started it. Nothing is written when the variable is not set.
inline void appendRecord(const std::string &line)
{
    wchar_t path[MAX_PATH];
    if (GetEnvironmentVariableW(L"TEMBREL_TEST_RECORD", path, MAX_PATH) == 0)
        return;
    const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const std::string text = line + '\n';
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

inline std::string className(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    std::string ascii;
    for (const wchar_t *c = name; *c != 0; ++c)
        ascii += static_cast<char>(*c);
    return ascii;
}

} // namespace tembrel::test
