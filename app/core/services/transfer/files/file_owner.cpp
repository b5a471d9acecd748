#include "core/services/transfer/files/file_owner.h"

#include <unistd.h>

namespace tembrel {

FileOwner currentFileOwner()
{
    return ::geteuid();
}

bool isOwnedBy(const FileOwner &found, const FileOwner &owner)
{
    return found == owner;
}

} // namespace tembrel
