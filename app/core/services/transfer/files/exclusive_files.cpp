/*
 * Creates, opens, writes and renames files through direct system calls, so that the kernel decides
 * atomically whether a name is free. The two open functions hand back an owned descriptor, which
 * the write and flush functions then borrow without closing. Failures become exceptions carrying
 * errno, except in the length query, which answers 0.
 */
#include "core/services/transfer/files/exclusive_files.h"

#include "core/services/transfer/files/file_system_error.h"

#include <QFile>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tembrel::exclusive_files {

OwnedFd createFileExclusive(const QString &path, int mode)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the existence check and the creation one step, so no other process can slip an
    // entry in between.
    OwnedFd fd(::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.isOpen())
        throw FileSystemError(QStringLiteral("Cannot create file"), path, errno);
    return fd;
}

OwnedFd openPartFile(const QString &path, PartStart start)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps a planted FIFO from blocking the open; it is refused below.
    const int appending = start == PartStart::Append ? O_APPEND : 0;
    // Without O_EXCL an existing part file can be resumed. O_TRUNC is left out because it would
    // empty a hard-linked file before the link count is checked.
    OwnedFd fd(
        ::open(native.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | appending, kFileMode));
    if (!fd.isOpen())
        throw FileSystemError(QStringLiteral("Cannot open file"), path, errno);
    struct stat status
    {
    };
    // Asking the descriptor and not the path means the entry checked is the very one that will be
    // written.
    if (::fstat(fd.get(), &status) != 0)
        throw FileSystemError(QStringLiteral("Cannot open file"), path, errno);
    // A regular file with two names fails with EMLINK, any other kind of entry that could be
    // opened with EINVAL.
    if (!S_ISREG(status.st_mode) || status.st_nlink != 1)
        throw FileSystemError(QStringLiteral("Not a plain file"), path, S_ISREG(status.st_mode) ? EMLINK : EINVAL);
    if (start == PartStart::Empty && ::ftruncate(fd.get(), 0) != 0)
        throw FileSystemError(QStringLiteral("Cannot truncate file"), path, errno);
    // The status flags are exactly those opened with, so they are set without asking for them first.
    ::fcntl(fd.get(), F_SETFL, appending);
    return fd;
}

void renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return;
    // Saved at once, because later calls may overwrite errno. Only EINVAL and ENOSYS lead to the
    // fallback; EEXIST is a real clash and is thrown.
    const int error = errno;
    if (error != EINVAL && error != ENOSYS)
        throw FileSystemError(QStringLiteral("Cannot rename file to '%1'").arg(to), from, error);
    // File systems without the no-replace flag: a hard link is never made over an existing entry either.
    if (::link(source.constData(), target.constData()) != 0)
        throw FileSystemError(QStringLiteral("Cannot rename file to '%1'").arg(to), from, errno);
    // Between the two calls the file has both names. If the old one cannot be removed, the new one
    // is taken back, and the first error is kept because that second unlink may change errno.
    if (::unlink(source.constData()) != 0) {
        const int unlinkError = errno;
        ::unlink(target.constData());
        throw FileSystemError(QStringLiteral("Cannot rename file to '%1'").arg(to), from, unlinkError);
    }
}

qint64 regularFileLength(const QString &path)
{
    struct stat status
    {
    };
    // A missing file and an empty one both give 0, so callers cannot tell them apart by this
    // value.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    return status.st_size;
}

void writeAll(int fd, QByteArrayView bytes, const QString &path)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        // The kernel may take fewer bytes than offered: of 10 bytes it may accept 4, and the next
        // round offers the other 6. An interrupted call wrote nothing and is repeated with the
        // same range.
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw FileSystemError(QStringLiteral("Cannot write file"), path, errno);
        }
        data += written;
        left -= written;
    }
}

void flushToDisk(int fd, const QString &path)
{
    if (::fsync(fd) != 0)
        throw FileSystemError(QStringLiteral("Cannot write file"), path, errno);
}

} // namespace tembrel::exclusive_files
