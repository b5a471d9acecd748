/*
 * Hashes a body, compares the digest with the announced one and brings the bytes to their final
 * name through a part file, all in one job on the background files lane. Name clashes come back as
 * results, while other file errors travel as FileSystemError. A digest mismatch ends the job
 * before the disk is touched.
 */
#include "core/services/transfer/files/whole_file_store.h"

#include "core/services/transfer/files/exclusive_files.h"
#include "core/services/transfer/files/file_system_error.h"
#include "core/services/transfer/files/streaming_sha256.h"
#include "platform/async/background_lane.h"

#include <QFile>

#include <cerrno>

namespace tembrel {
namespace {

WholeFileStore storeNow(const QByteArray &bytes, const QString &partPath, const QString &finalPath, bool reusePart)
{
    OwnedFd part;
    if (reusePart) {
        part = exclusive_files::openPartFile(partPath, exclusive_files::PartStart::Empty);
    } else {
        try {
            part = exclusive_files::createFileExclusive(partPath);
        } catch (const FileSystemError &error) {
            if (error.osError() == EEXIST)
                return WholeFileStore::PartTaken;
            throw;
        }
    }
    // Tells a clash at the rename from an error while writing or closing: EEXIST or ENOTEMPTY
    // means a taken final name only once this is true.
    bool written = false;
    try {
        exclusive_files::writeAll(part.get(), bytes, partPath);
        // Closed before the rename, so that an error reported only on close keeps the file from
        // getting its final name.
        if (const int error = part.close())
            throw FileSystemError(QStringLiteral("Cannot close file"), partPath, error);
        written = true;
        exclusive_files::renameNoReplace(partPath, finalPath);
        return WholeFileStore::Stored;
    } catch (const FileSystemError &error) {
        if (written && (error.osError() == EEXIST || error.osError() == ENOTEMPTY))
            return WholeFileStore::FinalTaken;
        if (!reusePart)
            QFile::remove(partPath);
        throw;
    }
}

} // namespace

QCoro::Task<WholeFileStored> storeWholeFile(QByteArray bytes, std::optional<QString> announcedSha256, QString partPath,
                                            QString finalPath, bool reusePart)
{
    // The job borrows the parameters from this coroutine's frame, so the frame must last until the
    // job is done.
    QCoro::Task<WholeFileStored> storing =
        BackgroundLane::files().run([&bytes, &announcedSha256, &partPath, &finalPath, reusePart] {
            StreamingSha256 hash;
            hash.add(bytes);
            WholeFileStored stored{WholeFileStore::Mismatch, hash.finalizeHex()};
            if (!announcedSha256 || digestMatches(*announcedSha256, stored.sha256))
                stored.result = storeNow(bytes, partPath, finalPath, reusePart);
            return stored;
        });
    co_return co_await std::move(storing);
}

} // namespace tembrel
