#pragma once

#include "core/services/transfer/files/temp_paths_in_use.h"
#include "features/send/send_classification.h"

#include <QCoroTask>
#include <QDir>
#include <QString>

#include <functional>

namespace tembrel {

enum class SendTextKind { text, paste };

// A written text file and the lease on it, taken before the file existed: the cache sweep leaves the file alone for
// as long as the lease is held.
struct SendTextFile
{
    PickedFile file;
    TempPathLease lease;
};

// Writes a typed or pasted text as "tembrel-<kind>-<milliseconds>.txt" in the temporary folder, the name a
// receiver recognises as clipboard text. The file is created exclusively and readable by its owner only; a name
// that is taken moves on to the next millisecond, so no text is ever overwritten. Written and flushed on a
// worker. Throws FileSystemError.
QCoro::Task<SendTextFile> writeSendTextFile(QString text, SendTextKind kind, QString tempFolder = QDir::tempPath(),
                                            std::function<qint64()> nowMs = {});

} // namespace tembrel
