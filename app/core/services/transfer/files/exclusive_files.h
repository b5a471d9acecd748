#pragma once

#include "core/services/transfer/files/owned_fd.h"

#include <QByteArrayView>
#include <QString>

// File creation for names that came from outside: nothing here follows a link or replaces an existing entry, so
// a planted link or a file that appeared after its name was reserved is never written through or overwritten.
// Every failure throws FileSystemError with the system's error number.
namespace tembrel::exclusive_files {

// Permissions of received files before the umask.
inline constexpr int kFileMode = 0644;

// Creates a new, empty regular file with the permissions `mode` (before the umask) and opens it for writing; fails
// (EEXIST) when any entry is already there.
OwnedFd createFileExclusive(const QString &path, int mode = kFileMode);

enum class PartStart {
    Empty,  // write from the start; an existing part file is emptied
    Append, // continue after the bytes already held
};

// Opens an upload's part file for writing, creating it when missing. A link, a folder or any other non-regular
// entry at the path, or a regular file with more than one name (a hard link), is refused.
OwnedFd openPartFile(const QString &path, PartStart start);

// Renames `from` to `to` only when nothing is at `to`; a clash fails with EEXIST and leaves both untouched.
// Works for folders too.
void renameNoReplace(const QString &from, const QString &to);

// The length of the regular file at `path` (never through a link), 0 when there is none.
qint64 regularFileLength(const QString &path);

// Straight to the kernel: no user-space buffer holds received bytes, so there is nothing to flush but the file
// is still written in the order received. Errors keep their errno so a full disk is told apart.
void writeAll(int fd, QByteArrayView bytes, const QString &path);

// Waits until the file's bytes are on the disk.
void flushToDisk(int fd, const QString &path);

} // namespace tembrel::exclusive_files
