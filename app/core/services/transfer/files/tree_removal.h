#pragma once

#include "core/services/transfer/files/file_owner.h"

#include <QString>

#include <optional>

namespace tembrel {

// Removes `path` with everything below it. Works relative to open folders, so nothing is ever reached through a
// link: a link is removed itself and its target stays. With `owner`, entries of other users are left in place
// (and with them every folder above them). Returns the bytes of the regular files removed when the whole tree
// went, none when anything stayed or `path` did not exist. Blocking: call it on a worker.
std::optional<qint64> removeTree(const QString &path, std::optional<FileOwner> owner = std::nullopt);

} // namespace tembrel
