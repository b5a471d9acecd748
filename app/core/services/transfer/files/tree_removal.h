#pragma once

#include <QString>

#include <sys/types.h>

#include <optional>

namespace tembrel {

// Removes `path` with everything below it. Works relative to open folders, so nothing is ever reached through a
// link: a link is removed itself and its target stays. With `owner`, entries of other users are left in place
// (and with them every folder above them). Returns the bytes of the regular files removed when the whole tree
// went, none when anything stayed or `path` did not exist. Blocking: call it on a worker.
std::optional<qint64> removeTree(const QString &path, std::optional<uid_t> owner = std::nullopt);

} // namespace tembrel
