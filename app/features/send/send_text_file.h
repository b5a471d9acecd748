#pragma once

#include "features/send/send_classification.h"

#include <QCoroTask>
#include <QDir>
#include <QString>

#include <functional>

namespace tembrel {

enum class SendTextKind { text, paste };

// Writes a typed or pasted text as "tembrel-<kind>-<milliseconds>.txt" in the temporary folder, the name a
// receiver recognises as clipboard text. The file is created exclusively and readable by its owner only; a name
// that is taken moves on to the next millisecond, so no text is ever overwritten. Written and flushed on a
// worker. Throws FileSystemError.
QCoro::Task<PickedFile> writeSendTextFile(QString text, SendTextKind kind, QString tempFolder = QDir::tempPath(),
                                          std::function<qint64()> nowMs = {});

} // namespace tembrel
