#include "core/services/transfer/files/file_owner.h"

#include "core/services/transfer/files/win32_file_api.h"

#include <sddl.h>

#include <algorithm>
#include <vector>

namespace tembrel {
namespace {

// One security identifier of the process's token (TokenUser, TokenOwner), as text; empty when it cannot be read.
QString tokenSid(HANDLE token, TOKEN_INFORMATION_CLASS kind)
{
    DWORD size = 0;
    GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, kind, buffer.data(), size, &size))
        return {};
    // Both records begin with the identifier's pointer.
    const PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid
                                       : reinterpret_cast<TOKEN_OWNER *>(buffer.data())->Owner;
    wchar_t *text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return {};
    const QString owner = QString::fromWCharArray(text);
    LocalFree(text);
    return owner;
}

} // namespace

FileOwner currentFileOwner()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    const win32_files::OwnedHandle owned(token);
    FileOwner owner;
    for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
        const QString sid = tokenSid(token, kind);
        if (!sid.isEmpty() && !owner.contains(sid))
            owner.append(sid);
    }
    return owner;
}

bool isOwnedBy(const FileOwner &found, const FileOwner &owner)
{
    return !found.isEmpty() &&
           std::all_of(found.begin(), found.end(), [&](const QString &sid) { return owner.contains(sid); });
}

} // namespace tembrel
