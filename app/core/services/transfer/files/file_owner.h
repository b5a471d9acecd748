#pragma once

#ifdef _WIN32
#include <QStringList>
#else
#include <sys/types.h>
#endif

namespace tembrel {

// Whose files are this process's, as the system tells owners apart: a user id here. On Windows the security
// identifiers (as text) a file of this process's user carries as its owner: the user's own, and the default owner
// of what the process creates (the Administrators group in an elevated process; Wine gives files the user's).
#ifdef _WIN32
using FileOwner = QStringList;
#else
using FileOwner = uid_t;
#endif

// The owner of the files this process creates.
FileOwner currentFileOwner();

// Whether an entry whose owner the system reports as `found` is one of `owner`'s.
bool isOwnedBy(const FileOwner &found, const FileOwner &owner);

} // namespace tembrel
