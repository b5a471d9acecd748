#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <stdexcept>

namespace tembrel {

// An archive that cannot be read: not a zip, damaged, empty, or with an entry it cannot decode.
class ArchiveFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct UnpackedFiles
{
    QStringList files; // paths inside the staging folder, in archive order
    qint64 bytes = 0;  // written in all
};

// Unpacks the zip archive `archive` into the existing folder `stagingDir`, reading the central directory and
// each entry from the file itself. Only regular files and folders are made, by our own code with our own
// permissions: links, devices, FIFOs and the archive's mode bits are ignored. Entry names pass through portable
// naming and never leave the staging folder; the first entry of a name wins.
// Throws ArchiveFormatError ("unreadable zip" when there are no entries), StateError("cancelled") once `stop` is
// set (checked before each entry and each block), and FileSystemError, with ENOSPC when writing more would pass
// `byteBudget`. Blocking: run it on a worker.
UnpackedFiles unpackZip(const QString &archive, const QString &stagingDir, std::optional<qint64> byteBudget,
                        const std::atomic<bool> &stop);

} // namespace tembrel
