/*
 * Turns Qt paths into the form the wide-character file API takes and Windows error codes into
 * errno values, so that callers can test for the same numbers on every system.
 */
#include "core/services/transfer/files/win32_file_api.h"

#include <QDir>

#include <cerrno>

namespace tembrel::win32_files {

std::wstring nativePath(const QString &path)
{
    QString native = QDir::toNativeSeparators(QDir::cleanPath(path));
    // Tested first, because a prefixed path also begins like a network share and would get a
    // second prefix below.
    if (native.startsWith(QLatin1String("\\\\?\\")))
        return native.toStdWString();
    // The share \\server\docs becomes \\?\UNC\server\docs, and C:/a/b becomes \\?\C:\a\b. A
    // relative path stays bare, since Windows does not resolve prefixed paths against the current
    // folder.
    if (native.startsWith(QLatin1String("\\\\")))
        native = QStringLiteral("\\\\?\\UNC\\") + native.mid(2);
    else if (QDir::isAbsolutePath(path) && native.size() >= 2 && native.at(1) == QLatin1Char(':'))
        native = QStringLiteral("\\\\?\\") + native;
    return native.toStdWString();
}

int errnoFromWindows(DWORD error)
{
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_TOO_MANY_LINKS:
        return EMLINK;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    default:
        return EIO;
    }
}

} // namespace tembrel::win32_files
