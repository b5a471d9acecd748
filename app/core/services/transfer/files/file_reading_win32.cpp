#include "core/services/transfer/files/file_reading.h"

#include "core/services/transfer/files/file_system_error.h"
#include "core/services/transfer/files/win32_file_api.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace tembrel::file_reading {
namespace {

using win32_files::errnoFromWindows;
using win32_files::nativePath;
using win32_files::OwnedHandle;

// Others may go on writing, renaming or deleting a file while it is read, as on other systems.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handleOf(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION &info)
{
    return {quint64(info.dwVolumeSerialNumber), (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

} // namespace

OwnedFd openForReading(const QString &path, ReadAhead readAhead, qint64 from, FileIdentity *opened)
{
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (readAhead == ReadAhead::Sequential ? FILE_FLAG_SEQUENTIAL_SCAN : 0);
    OwnedHandle handle(
        CreateFileW(nativePath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
    if (!handle.isOpen()) {
        const DWORD error = GetLastError();
        // A folder cannot be opened as a file: it reads as access denied.
        const DWORD attributes = GetFileAttributesW(nativePath(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            throw FileSystemError(QStringLiteral("File not found"), path, EISDIR);
        const int number = errnoFromWindows(error);
        throw FileSystemError(number == ENOENT ? QStringLiteral("File not found") : QStringLiteral("Cannot open file"),
                              path, number);
    }
    LARGE_INTEGER position{};
    position.QuadPart = from;
    if (from > 0 && !SetFilePointerEx(handle.get(), position, nullptr, FILE_BEGIN))
        throw FileSystemError(QStringLiteral("Cannot seek in file"), path, errnoFromWindows(GetLastError()));
    BY_HANDLE_FILE_INFORMATION info{};
    if (opened && GetFileInformationByHandle(handle.get(), &info))
        *opened = identityOf(info);
    // The descriptor of the C run time owns the handle from here on.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), _O_RDONLY | _O_BINARY);
    if (fd < 0)
        throw FileSystemError(QStringLiteral("Cannot open file"), path, EMFILE);
    handle.release();
    return OwnedFd(fd);
}

qint64 readNext(int fd, char *into, qint64 length, const QString &path)
{
    DWORD got = 0;
    if (!ReadFile(handleOf(fd), into, DWORD(std::min<qint64>(length, INT_MAX)), &got, nullptr))
        throw FileSystemError(QStringLiteral("Read failed"), path, errnoFromWindows(GetLastError()));
    return got;
}

qint64 readAt(int fd, char *into, qint64 length, qint64 offset, const QString &path)
{
    const HANDLE handle = handleOf(fd);
    qint64 done = 0;
    while (done < length) {
        // On a handle opened for plain reads the offset makes the read positional (it also moves the file
        // position, which nothing else here uses).
        OVERLAPPED at{};
        at.Offset = DWORD(quint64(offset + done) & 0xffffffffu);
        at.OffsetHigh = DWORD(quint64(offset + done) >> 32);
        DWORD got = 0;
        if (!ReadFile(handle, into + done, DWORD(std::min<qint64>(length - done, INT_MAX)), &got, &at)) {
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF)
                break;
            throw FileSystemError(QStringLiteral("Read failed"), path, errnoFromWindows(error));
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

qint64 openLength(int fd)
{
    LARGE_INTEGER size{};
    return GetFileSizeEx(handleOf(fd), &size) ? qint64(size.QuadPart) : -1;
}

std::optional<FileStatus> statusOf(const QString &path)
{
    // Opened for its attributes only; a link is followed to what it names.
    const OwnedHandle handle(CreateFileW(nativePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle.isOpen() || !GetFileInformationByHandle(handle.get(), &info))
        return std::nullopt;
    return FileStatus{qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow),
                      win32_files::millisecondsSinceEpoch(info.ftLastWriteTime), identityOf(info)};
}

} // namespace tembrel::file_reading
