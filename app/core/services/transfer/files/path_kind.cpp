/*
 * Classifies the entry at a path with one lstat, which examines a symbolic link itself, so a link
 * ends up as Other.
 */
#include "core/services/transfer/files/path_kind.h"

#include "core/services/transfer/files/file_system_error.h"

#include <QFile>

#include <sys/stat.h>

#include <cerrno>

namespace tembrel {

PathKind pathKindOf(const QString &path)
{
    struct stat status
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        // ENOTDIR means that a parent of the path is no folder, so nothing can exist below it.
        if (errno == ENOENT || errno == ENOTDIR)
            return PathKind::Missing;
        throw FileSystemError(QStringLiteral("Cannot examine path"), path, errno);
    }
    if (S_ISDIR(status.st_mode))
        return PathKind::Folder;
    return S_ISREG(status.st_mode) ? PathKind::File : PathKind::Other;
}

} // namespace tembrel
