#pragma once

#include <QString>

#include <windows.h>

#include <string>

// What the Windows forms of the file helpers share.
namespace tembrel::win32_files {

// The path as the wide-character file API takes it: absolute paths get the "\\?\" prefix, so that no name is
// reinterpreted on the way (trailing dots and spaces, device names) and long paths work.
std::wstring nativePath(const QString &path);

// The error number that stands for a Windows error code, so that failures read as on other systems (ENOSPC for a
// full disk, EEXIST for a clash).
int errnoFromWindows(DWORD error);

// A handle with one owner, closed when the owner goes.
class OwnedHandle
{
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) noexcept : m_handle(handle) {}
    ~OwnedHandle()
    {
        if (isOpen())
            CloseHandle(m_handle);
    }
    OwnedHandle(OwnedHandle &&other) noexcept : m_handle(other.release()) {}
    OwnedHandle(const OwnedHandle &) = delete;
    OwnedHandle &operator=(const OwnedHandle &) = delete;

    HANDLE get() const noexcept { return m_handle; }
    bool isOpen() const noexcept { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
    HANDLE release() noexcept
    {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle;
    }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

} // namespace tembrel::win32_files
