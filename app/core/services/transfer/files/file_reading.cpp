/*
 * Serves file reads through POSIX descriptors: openForReading hands out an owned one, and
 * readNext, readAt and openLength work on its number. readNext moves on from the position
 * openForReading set, while readAt leaves that position alone. An open file and a path get their
 * identity from the same device and inode pair, so the two can be compared.
 */
#include "core/services/transfer/files/file_reading.h"

#include "core/services/transfer/files/file_system_error.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tembrel::file_reading {

namespace {

FileIdentity identityOf(const struct stat &status)
{
    return {quint64(status.st_dev), quint64(status.st_ino)};
}

} // namespace

OwnedFd openForReading(const QString &path, ReadAhead readAhead, qint64 from, FileIdentity *opened)
{
    OwnedFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.isOpen()) {
        const int error = errno;
        if (error == ENOENT)
            throw FileSystemError(QStringLiteral("File not found"), path, error);
        throw FileSystemError(QStringLiteral("Cannot open file"), path, error);
    }
    struct stat status
    {
    };
    // A failed fstat does not fail the opening; `opened` then keeps what the caller had in it.
    if (::fstat(fd.get(), &status) == 0) {
        // open() accepts a folder with O_RDONLY, so without this test a folder would fail only at
        // the first read.
        if (S_ISDIR(status.st_mode))
            throw FileSystemError(QStringLiteral("File not found"), path, EISDIR);
        if (opened)
            *opened = identityOf(status);
    }
    if (from > 0 && ::lseek(fd.get(), from, SEEK_SET) < 0)
        throw FileSystemError(QStringLiteral("Cannot seek in file"), path, errno);
    // Length 0 means up to the end of the file. This is only a hint, so its result is not looked
    // at.
    if (readAhead == ReadAhead::Sequential)
        ::posix_fadvise(fd.get(), from, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

qint64 readNext(int fd, char *into, qint64 length, const QString &path)
{
    for (;;) {
        const ssize_t got = ::read(fd, into, size_t(length));
        if (got >= 0)
            return got;
        if (errno != EINTR)
            throw FileSystemError(QStringLiteral("Read failed"), path, errno);
    }
}

qint64 readAt(int fd, char *into, qint64 length, qint64 offset, const QString &path)
{
    qint64 done = 0;
    while (done < length) {
        // pread may return less than asked: if 60 of 100 bytes arrive, the next round asks for 40
        // at offset + 60.
        const ssize_t got = ::pread(fd, into + done, size_t(length - done), offset + done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileSystemError(QStringLiteral("Read failed"), path, errno);
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

qint64 openLength(int fd)
{
    struct stat status
    {
    };
    return ::fstat(fd, &status) == 0 ? qint64(status.st_size) : -1;
}

std::optional<FileStatus> statusOf(const QString &path)
{
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    // Nanoseconds are cut to whole milliseconds: 5 s and 123456789 ns give 5123.
    return FileStatus{qint64(status.st_size), qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1'000'000,
                      identityOf(status)};
}

} // namespace tembrel::file_reading
