#pragma once

#include "core/services/transfer/files/file_reading.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tembrel {

// Size and modification time of a send-list entry, measured once when the send starts; the upload checks the file
// against it.
struct FileStamp
{
    qint64 size = 0;
    std::optional<QDateTime> modified; // UTC, to the millisecond
};

// The stamp of the file at `path` as it is now (links followed); none when the system cannot tell, e.g. when
// nothing is there. One system call, no time-zone work: it runs for every file of a send.
std::optional<FileStamp> currentStamp(const QString &path);

// How the file at a path compares with its stamp once it has been read through an open file.
struct StampCheck
{
    enum class Result { Unchanged, Changed, Gone };
    Result result = Result::Unchanged;
    qint64 length = 0; // Changed: the length found
};

// Checks the file at `path`, read through the open file `fd` (which is `opened`), against `stamp`. While the path
// still names the open file, the length there is the open file's; otherwise the open file's own length counts. Any
// thread.
StampCheck checkStamp(const FileStamp &stamp, const QString &path, const file_reading::FileIdentity &opened, int fd);

} // namespace tembrel
