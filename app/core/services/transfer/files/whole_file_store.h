#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace tembrel {

enum class WholeFileStore {
    Stored,     // the bytes are at the final path
    PartTaken,  // something else is at the part path; nothing was written
    FinalTaken, // something is at the final path; the part file holds the bytes
};

// Stores a body that arrived whole in one trip to a worker, so that creating, writing, closing and renaming the
// file never hold up the event loop: `bytes` become the part file `partPath` (created anew, or emptied first when
// `reusePart`: the caller's own part file), which is then renamed to `finalPath` without replacing anything. Throws
// FileSystemError with the system's error number; a part file this call created is removed again on failure.
QCoro::Task<WholeFileStore> storeWholeFile(QByteArray bytes, QString partPath, QString finalPath, bool reusePart);

} // namespace tembrel
