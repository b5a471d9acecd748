#include "core/services/transfer/files/path_kind.h"

#include "core/services/transfer/files/file_system_error.h"
#include "core/services/transfer/files/win32_file_api.h"

namespace tembrel {

PathKind pathKindOf(const QString &path)
{
    // The attributes of the entry itself: a link or a junction reports as a reparse point.
    const DWORD attributes = GetFileAttributesW(win32_files::nativePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return PathKind::Missing;
        throw FileSystemError(QStringLiteral("Cannot examine path"), path, win32_files::errnoFromWindows(error));
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || (attributes & FILE_ATTRIBUTE_DEVICE) != 0)
        return PathKind::Other;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
}

} // namespace tembrel
