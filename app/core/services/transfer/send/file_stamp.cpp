/*
 * Measures a file's size and modification time for a send and later tells whether the file still
 * matches, has changed or is gone.
 */
#include "core/services/transfer/send/file_stamp.h"

namespace tembrel {

std::optional<FileStamp> currentStamp(const QString &path)
{
    const std::optional<file_reading::FileStatus> status = file_reading::statusOf(path);
    if (!status) {
        return std::nullopt;
    }
    return FileStamp{status->size, QDateTime::fromMSecsSinceEpoch(status->modifiedMs, Qt::UTC)};
}

StampCheck checkStamp(const FileStamp &stamp, const QString &path, const file_reading::FileIdentity &opened, int fd)
{
    const std::optional<file_reading::FileStatus> now = file_reading::statusOf(path);
    if (!now) {
        return {StampCheck::Result::Gone, 0};
    }
    // When the path names another file by now, that file's size says nothing about the bytes read,
    // so the open descriptor is asked.
    const qint64 length = now->identity == opened ? now->size : file_reading::openLength(fd);
    // A stamp without a time is compared by size alone.
    if (length == stamp.size && (!stamp.modified || now->modifiedMs == stamp.modified->toMSecsSinceEpoch())) {
        return {};
    }
    return {StampCheck::Result::Changed, length};
}

} // namespace tembrel
