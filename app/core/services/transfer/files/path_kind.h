#pragma once

#include <QString>

namespace tembrel {

// What is at a path, never through a link: a link (or a junction) is Other, as are devices, sockets and pipes.
enum class PathKind { Missing, File, Folder, Other };

// Missing when nothing is there (or a folder on the way is missing); throws FileSystemError with the system's
// error number when the system cannot tell.
PathKind pathKindOf(const QString &path);

} // namespace tembrel
