#pragma once

#include <QCoroTask>
#include <QDir>
#include <QString>

namespace tembrel {

// Every temporary file or folder of the application lives in the system's temporary folder under a name that
// begins with this prefix ("tembrel-text-…", "tembrel-paste-…", "tembrel-zip-…").
inline const QString kAppTempPrefix = QStringLiteral("tembrel-");

// Deletes the application's leftovers directly inside `tempFolder` and returns the bytes that freed (the lengths
// of the regular files removed; an entry that could not be removed whole counts nothing). Links are removed
// themselves, never followed; entries of other users stay. Runs on a worker; never fails (0 when the folder is
// missing or unreadable).
QCoro::Task<qint64> sweepAppCache(QString tempFolder = QDir::tempPath());

} // namespace tembrel
