/*
 * Converts paths through Qt's file name encoding in both directions; the key is the path
 * unchanged, so letter case keeps names apart.
 */
#include "core/services/transfer/files/fs_path.h"

#include <QFile>

namespace tembrel {

std::filesystem::path toFsPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString fromFsPath(const std::filesystem::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

QString fileSystemKey(const QString &path)
{
    return path;
}

} // namespace tembrel
