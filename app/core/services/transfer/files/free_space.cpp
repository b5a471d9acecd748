/*
 * Asks statvfs for the space open to unprivileged users and returns it in bytes, capped at the
 * qint64 maximum.
 */
#include "core/services/transfer/files/free_space.h"

#include <QFile>

#include <sys/statvfs.h>

#include <algorithm>
#include <limits>

namespace tembrel {

std::optional<qint64> freeBytesAt(const QString &path)
{
    struct statvfs volume
    {
    };
    if (::statvfs(QFile::encodeName(path).constData(), &volume) != 0)
        return std::nullopt;
    // f_bavail counts units of f_frsize bytes: 1000 units of 4096 give 4096000.
    const unsigned long long bytes = static_cast<unsigned long long>(volume.f_bavail) * volume.f_frsize;
    return static_cast<qint64>(std::min<unsigned long long>(bytes, std::numeric_limits<qint64>::max()));
}

} // namespace tembrel
