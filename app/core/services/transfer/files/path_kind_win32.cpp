#include "core/services/transfer/files/path_kind.h"

#include "core/services/transfer/files/file_system_error.h"
#include "core/services/transfer/files/win32_file_api.h"

namespace tembrel {
namespace {

PathKind kindOf(DWORD attributes)
{
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || (attributes & FILE_ATTRIBUTE_DEVICE) != 0)
        return PathKind::Other;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
}

} // namespace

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
    return kindOf(attributes);
}

std::optional<EntryStatus> entryStatusOf(const QString &path)
{
    // The entry itself: a link or a junction is opened as the reparse point it is.
    const win32_files::OwnedHandle handle(
        CreateFileW(win32_files::nativePath(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle.isOpen() || !GetFileInformationByHandle(handle.get(), &info))
        return std::nullopt;
    return EntryStatus{kindOf(info.dwFileAttributes), FileOwner{win32_files::ownerOf(handle.get())},
                       win32_files::secondsSinceEpoch(info.ftLastWriteTime)};
}

} // namespace tembrel
