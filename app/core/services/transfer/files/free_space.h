#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tembrel {

// Space left free on the receiving volume: a receive is refused, and an extraction stopped, rather than take it.
inline constexpr qint64 kFreeSpaceMargin = 32 * 1024 * 1024;

// Bytes this user may still write on the volume that holds `path`; none when the system cannot tell.
// Blocking (statvfs).
std::optional<qint64> freeBytesAt(const QString &path);

// The free-space question, replaceable in tests.
using FreeSpaceQuery = std::function<std::optional<qint64>(const QString &path)>;

} // namespace tembrel
