#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace tembrel {

enum class WholeFileStore {
    Stored,     // the bytes are at the final path
    PartTaken,  // something else is at the part path; nothing was written
    FinalTaken, // something is at the final path; the part file holds the bytes
    Mismatch,   // the bytes are not the ones announced; nothing was written
};

struct WholeFileStored
{
    WholeFileStore result = WholeFileStore::Stored;
    QString sha256; // of the bytes, lower-case hex
};

// Checks and stores a body that arrived whole in one trip to a worker, so that hashing, creating, writing, closing
// and renaming the file never hold up the event loop: the bytes are hashed and, when they are the announced ones
// (any digest when none was announced; letter case aside), become the part file `partPath` (created anew, or
// emptied first when `reusePart`: the caller's own part file), which is then renamed to `finalPath` without
// replacing anything. Throws FileSystemError with the system's error number; a part file this call created is
// removed again on failure.
QCoro::Task<WholeFileStored> storeWholeFile(QByteArray bytes, std::optional<QString> announcedSha256, QString partPath,
                                            QString finalPath, bool reusePart);

} // namespace tembrel
