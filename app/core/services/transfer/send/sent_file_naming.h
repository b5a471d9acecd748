#pragma once

#include <QString>

namespace tembrel {

// The last segment of a local path, as QFileInfo::fileName gives it, without building a QFileInfo: it runs for
// every file of a send.
QString fileNameOfPath(const QString &path);

// The announced type of a file, by its lower-cased extension; "application/octet-stream" when unknown.
QString guessMimeType(const QString &path);

} // namespace tembrel
