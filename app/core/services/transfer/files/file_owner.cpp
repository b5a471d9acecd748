/*
 * Reports the effective user id, which POSIX gives to files a process creates.
 */
#include "core/services/transfer/files/file_owner.h"

#include <unistd.h>

namespace tembrel {

FileOwner currentFileOwner()
{
    return ::geteuid();
}

} // namespace tembrel
