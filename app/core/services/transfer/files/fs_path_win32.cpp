/*
 * Converts between Qt's "/" paths and native wide ones, and folds case so that names differing
 * only in case share one key.
 */
#include "core/services/transfer/files/fs_path.h"

#include <QDir>

namespace tembrel {

std::filesystem::path toFsPath(const QString &path)
{
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdWString());
}

QString fromFsPath(const std::filesystem::path &path)
{
    return QDir::fromNativeSeparators(QString::fromStdWString(path.native()));
}

QString fileSystemKey(const QString &path)
{
    return path.toCaseFolded();
}

} // namespace tembrel
