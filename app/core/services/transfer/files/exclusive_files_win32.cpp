#include "core/services/transfer/files/exclusive_files.h"

#include "core/services/transfer/files/file_system_error.h"
#include "core/services/transfer/files/win32_file_api.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace tembrel::exclusive_files {
namespace {

using win32_files::errnoFromWindows;
using win32_files::nativePath;
using win32_files::OwnedHandle;

// Others may read and rename or delete a file while it is being written, as on other systems.
constexpr DWORD kSharing = FILE_SHARE_READ | FILE_SHARE_DELETE;

// The handle becomes a descriptor of the C run time, which then owns it.
OwnedFd adopt(OwnedHandle handle, int flags, const QString &what, const QString &path)
{
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), flags | _O_BINARY);
    if (fd < 0)
        throw FileSystemError(what, path, EMFILE);
    handle.release();
    return OwnedFd(fd);
}

} // namespace

// `mode` has no meaning here: a new file takes the permissions its folder passes on.
OwnedFd createFileExclusive(const QString &path, int)
{
    const QString what = QStringLiteral("Cannot create file");
    // CREATE_NEW fails on any entry at the path, a link or a junction included: nothing is written through one.
    OwnedHandle handle(CreateFileW(nativePath(path).c_str(), GENERIC_WRITE, kSharing, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.isOpen())
        throw FileSystemError(what, path, errnoFromWindows(GetLastError()));
    return adopt(std::move(handle), _O_WRONLY, what, path);
}

OwnedFd openPartFile(const QString &path, PartStart start)
{
    const QString what = QStringLiteral("Cannot open file");
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the end, as with O_APPEND.
    const DWORD access =
        FILE_READ_ATTRIBUTES | SYNCHRONIZE | (start == PartStart::Append ? FILE_APPEND_DATA : GENERIC_WRITE);
    // The reparse point itself is opened, never its target, and refused below.
    OwnedHandle handle(CreateFileW(nativePath(path).c_str(), access, kSharing, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.isOpen())
        throw FileSystemError(what, path, errnoFromWindows(GetLastError()));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle.get(), &info))
        throw FileSystemError(what, path, errnoFromWindows(GetLastError()));
    const bool plain = GetFileType(handle.get()) == FILE_TYPE_DISK &&
                       (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    if (!plain || info.nNumberOfLinks != 1)
        throw FileSystemError(QStringLiteral("Not a plain file"), path, plain ? EMLINK : EINVAL);
    if (start == PartStart::Empty) {
        FILE_END_OF_FILE_INFO end{};
        if (!SetFileInformationByHandle(handle.get(), FileEndOfFileInfo, &end, sizeof end))
            throw FileSystemError(QStringLiteral("Cannot truncate file"), path, errnoFromWindows(GetLastError()));
    }
    return adopt(std::move(handle), start == PartStart::Append ? _O_WRONLY | _O_APPEND : _O_WRONLY, what, path);
}

void renameNoReplace(const QString &from, const QString &to)
{
    // Without MOVEFILE_REPLACE_EXISTING an existing target fails the move; without MOVEFILE_COPY_ALLOWED nothing
    // is copied between volumes. A link at `from` is moved itself.
    if (!MoveFileExW(nativePath(from).c_str(), nativePath(to).c_str(), 0))
        throw FileSystemError(QStringLiteral("Cannot rename file to '%1'").arg(to), from,
                              errnoFromWindows(GetLastError()));
}

qint64 regularFileLength(const QString &path)
{
    // The attributes of the entry itself: a link reports as a reparse point and counts as no file.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(nativePath(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return 0;
    return qint64((quint64(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

void writeAll(int fd, QByteArrayView bytes, const QString &path)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const int written = ::_write(fd, data, unsigned(std::min<qsizetype>(left, INT_MAX)));
        if (written < 0)
            throw FileSystemError(QStringLiteral("Cannot write file"), path, errno);
        data += written;
        left -= written;
    }
}

void flushToDisk(int fd, const QString &path)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle))
        throw FileSystemError(QStringLiteral("Cannot write file"), path,
                              handle == INVALID_HANDLE_VALUE ? EBADF : errnoFromWindows(GetLastError()));
}

} // namespace tembrel::exclusive_files
