/*
 * Reads the default owner of new objects from the process token and returns its SID as text, or an
 * empty string as soon as a step fails.
 */
#include "core/services/transfer/files/file_owner.h"

#include "core/services/transfer/files/win32_file_api.h"

#include <sddl.h>

#include <vector>

namespace tembrel {

FileOwner currentFileOwner()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    const win32_files::OwnedHandle owned(token);
    DWORD size = 0;
    // This call is expected to fail: with no buffer it only reports the size needed.
    GetTokenInformation(token, TokenOwner, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenOwner, buffer.data(), size, &size))
        return {};
    wchar_t *text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_OWNER *>(buffer.data())->Owner, &text))
        return {};
    const QString owner = QString::fromWCharArray(text);
    // ConvertSidToStringSidW leaves freeing the text to its caller.
    LocalFree(text);
    return owner;
}

} // namespace tembrel
