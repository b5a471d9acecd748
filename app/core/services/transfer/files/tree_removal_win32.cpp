#include "core/services/transfer/files/tree_removal.h"

#include "core/services/transfer/files/win32_file_api.h"

#include <QFileInfo>

#include <aclapi.h>
#include <sddl.h>
#include <winternl.h>

#include <string>
#include <vector>

namespace tembrel {
namespace {

using win32_files::OwnedHandle;

// Deeper trees are not ours to walk, and each level holds a handle.
constexpr int kMaxDepth = 128;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// FileDispositionInfoEx (Windows 10 1709), which the headers only name for newer target versions.
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

// Opens `name` inside the open folder `parent` itself: a link or a junction is opened as the reparse point it
// is, never followed, and a folder renamed or swapped meanwhile cannot redirect the walk.
OwnedHandle openInside(HANDLE parent, const std::wstring &name)
{
    UNICODE_STRING text{};
    text.Buffer = const_cast<wchar_t *>(name.c_str());
    text.Length = USHORT(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, parent, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    const ACCESS_MASK access =
        DELETE | SYNCHRONIZE | READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | FILE_LIST_DIRECTORY;
    const NTSTATUS result =
        NtCreateFile(&handle, access, &attributes, &status, nullptr, 0, kShareAll, FILE_OPEN,
                     FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    return OwnedHandle(NT_SUCCESS(result) ? handle : INVALID_HANDLE_VALUE);
}

bool ownedBy(HANDLE handle, const FileOwner &owner)
{
    PSID sid = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &sid, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    wchar_t *text = nullptr;
    const bool same = ConvertSidToStringSidW(sid, &text) && QString::fromWCharArray(text) == owner;
    LocalFree(text);
    LocalFree(descriptor);
    return same;
}

// The names inside the open folder, except "." and ".."; none when it cannot be read.
std::optional<std::vector<std::wstring>> namesIn(HANDLE folder)
{
    std::vector<std::wstring> names;
    alignas(LONGLONG) unsigned char buffer[64 * 1024];
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!GetFileInformationByHandleEx(folder, kind, buffer, sizeof buffer)) {
            if (GetLastError() == ERROR_NO_MORE_FILES)
                return names;
            return std::nullopt;
        }
        kind = FileIdBothDirectoryInfo;
        for (const unsigned char *at = buffer;;) {
            const auto *entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO *>(at);
            std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..")
                names.push_back(std::move(name));
            if (entry->NextEntryOffset == 0)
                break;
            at += entry->NextEntryOffset;
        }
    }
}

// Marks the opened entry for deletion: at once where the file system allows it, else when its last handle
// closes. A read-only file loses that attribute first, as a name in a writable folder goes on other systems.
bool deleteOpened(HANDLE handle, DWORD attributes)
{
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = (attributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO_EX now{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
    if (SetFileInformationByHandle(handle, kDispositionInfoEx, &now, sizeof now))
        return true;
    FILE_DISPOSITION_INFO onClose{TRUE};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &onClose, sizeof onClose) != 0;
}

// Removes `name` inside the open folder `parent` with everything below it; adds the bytes of the regular files
// removed to `freed` only when the whole entry went.
bool removeEntry(HANDLE parent, const std::wstring &name, const std::optional<FileOwner> &owner, int depth,
                 qint64 &freed)
{
    const OwnedHandle entry = openInside(parent, name);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!entry.isOpen() || !GetFileInformationByHandle(entry.get(), &info) || (owner && !ownedBy(entry.get(), *owner)))
        return false;
    const bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (link || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        // A link or a junction goes itself; its target stays.
        if (!deleteOpened(entry.get(), info.dwFileAttributes))
            return false;
        if (!link)
            freed += qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
        return true;
    }
    if (depth >= kMaxDepth)
        return false;
    const auto names = namesIn(entry.get());
    bool whole = names.has_value();
    qint64 inside = 0;
    for (const std::wstring &child : names.value_or(std::vector<std::wstring>{}))
        whole = removeEntry(entry.get(), child, owner, depth + 1, inside) && whole;
    if (!whole || !deleteOpened(entry.get(), info.dwFileAttributes))
        return false;
    freed += inside;
    return true;
}

} // namespace

std::optional<qint64> removeTree(const QString &path, std::optional<FileOwner> owner)
{
    const QFileInfo info(path);
    const OwnedHandle parent(CreateFileW(win32_files::nativePath(info.absolutePath()).c_str(),
                                         FILE_LIST_DIRECTORY | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!parent.isOpen())
        return std::nullopt;
    qint64 freed = 0;
    const bool whole = removeEntry(parent.get(), info.fileName().toStdWString(), owner, 0, freed);
    return whole ? std::optional(freed) : std::nullopt;
}

} // namespace tembrel
