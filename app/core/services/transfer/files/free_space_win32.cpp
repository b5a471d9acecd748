#include "core/services/transfer/files/free_space.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <limits>

namespace tembrel {

std::optional<qint64> freeBytesAt(const QString &path)
{
    // The bytes free to this user (quotas included) on the volume of the folder (of a file: of its folder); a
    // folder path needs the trailing separator for UNC roots.
    const QFileInfo entry(path);
    QString folder = QDir::toNativeSeparators(entry.isDir() ? entry.absoluteFilePath() : entry.absolutePath());
    if (!folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('\\');
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(reinterpret_cast<const wchar_t *>(folder.utf16()), &available, nullptr, nullptr))
        return std::nullopt;
    return static_cast<qint64>(std::min<unsigned long long>(available.QuadPart, std::numeric_limits<qint64>::max()));
}

} // namespace tembrel
