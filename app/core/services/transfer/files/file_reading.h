#pragma once

#include "core/services/transfer/files/owned_fd.h"

#include <QString>

#include <optional>

// Reading the files a send announces and the part files a receive hashes again. Links are followed: the user
// chose the path. Every failure throws FileSystemError with the system's error number.
namespace tembrel::file_reading {

enum class ReadAhead {
    Default,
    Sequential, // the file is read once, in order, from where it was opened: the system may read far ahead
};

// What tells one file from another on its system: a path whose identity is that of an open file names that file.
struct FileIdentity
{
    quint64 volume = 0;
    quint64 index = 0;
    bool operator==(const FileIdentity &) const = default;
};

// Opens the file at `path` for reading, positioned at `from`. A missing file (or a folder at the path) fails
// with "File not found", anything else with "Cannot open file" or "Cannot seek in file". With `opened`, it also
// tells which file it opened (left empty when the system cannot tell).
OwnedFd openForReading(const QString &path, ReadAhead readAhead, qint64 from = 0, FileIdentity *opened = nullptr);

// Reads up to `length` bytes from the file position on; fewer only at the end of the file, 0 there.
qint64 readNext(int fd, char *into, qint64 length, const QString &path);

// Reads up to `length` bytes at `offset`; fewer only at the end of the file. Only one such read runs at a time
// on one descriptor.
qint64 readAt(int fd, char *into, qint64 length, qint64 offset, const QString &path);

// The length of the open file, -1 when the system cannot tell.
qint64 openLength(int fd);

struct FileStatus
{
    qint64 size = 0;
    qint64 modifiedMs = 0; // since the epoch
    FileIdentity identity;
};

// What is at `path` (links followed), or nothing when nothing the system can examine is there.
std::optional<FileStatus> statusOf(const QString &path);

} // namespace tembrel::file_reading
