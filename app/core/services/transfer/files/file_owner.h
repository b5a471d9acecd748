#pragma once

#ifdef _WIN32
#include <QString>
#else
#include <sys/types.h>
#endif

namespace tembrel {

// Who owns a file, as the system tells it: a user id here, the owner's security identifier (as text) on Windows.
#ifdef _WIN32
using FileOwner = QString;
#else
using FileOwner = uid_t;
#endif

// The owner of the files this process creates.
FileOwner currentFileOwner();

} // namespace tembrel
