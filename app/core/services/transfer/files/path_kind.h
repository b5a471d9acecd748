#pragma once

#include "core/services/transfer/files/file_owner.h"

#include <QString>

#include <optional>

namespace tembrel {

// What is at a path, never through a link: a link (or a junction) is Other, as are devices, sockets and pipes.
enum class PathKind { Missing, File, Folder, Other };

// Missing when nothing is there (or a folder on the way is missing); throws FileSystemError with the system's
// error number when the system cannot tell.
PathKind pathKindOf(const QString &path);

// Whether anything on the way from `folder` (itself not examined) down to `path` (included), which lies inside it,
// is a link, a junction or anything else that is neither a file nor a folder: what is reached through such an entry
// may lie anywhere on the disk. The walk stops at the first missing entry; a path the system cannot examine counts
// as linked.
bool linkOnTheWay(const QString &folder, const QString &path);

// What a sweep needs to know of an entry before it removes it, never through a link.
struct EntryStatus
{
    PathKind kind = PathKind::Missing;
    FileOwner owner{};
    qint64 modifiedSeconds = 0; // since the epoch
};

// Nothing when there is no entry at `path` or the system cannot tell.
std::optional<EntryStatus> entryStatusOf(const QString &path);

} // namespace tembrel
