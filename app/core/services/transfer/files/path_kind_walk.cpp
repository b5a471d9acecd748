/*
 * Decides from the texts alone whether the path lies inside the folder, then asks pathKindOf about
 * one prefix after another below it until one settles the answer.
 */
#include "core/services/transfer/files/path_kind.h"

#include "core/services/transfer/files/file_system_error.h"

#include <QDir>

namespace tembrel {

bool linkOnTheWay(const QString &folder, const QString &path)
{
    const QString root = QDir::cleanPath(folder);
    const QString relative = QDir(root).relativeFilePath(QDir::cleanPath(path));
    if (relative == QStringLiteral(".") || relative.isEmpty())
        return false;
    if (relative == QStringLiteral("..") || relative.startsWith(QStringLiteral("../")))
        return true; // not inside the folder at all
    QString walked = root;
    // For folder "/a" and path "/a/b/c" this examines "/a/b", then "/a/b/c". Going from the top
    // down finds a link before anything reached through it is examined.
    for (const QString &segment : relative.split(u'/')) {
        walked += u'/' + segment;
        try {
            switch (pathKindOf(walked)) {
            case PathKind::Missing:
                return false;
            case PathKind::Other:
                return true;
            case PathKind::File:
            case PathKind::Folder:
                break;
            }
        } catch (const FileSystemError &) {
            return true;
        }
    }
    return false;
}

} // namespace tembrel
