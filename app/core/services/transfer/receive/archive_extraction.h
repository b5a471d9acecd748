#pragma once

#include "core/services/transfer/files/free_space.h"
#include "core/services/transfer/files/name_reservations.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace tembrel {

// A compressed session unpacks into "<receive folder>/.tembrel-extract-<session id>" before its entries move
// to the destination.
inline const QString kExtractStagingPrefix = QStringLiteral(".tembrel-extract-");
QString extractStagingDir(const QString &receiveDir, const QString &sessionId);

struct ExtractionJob
{
    QString archivePath;
    QString stagingDir; // made (and must not exist yet) and removed by the extraction
    QString destinationDir;
    // A copy shares the table it was copied from, so the moved names never clash with any session's.
    NameReservations reservations;
    // Whether the session is still the open one; asked on the event loop while the archive unpacks.
    std::function<bool()> isCurrent;
    FreeSpaceQuery freeSpace = freeBytesAt;
    std::chrono::milliseconds cancelCheckInterval = std::chrono::milliseconds(50);
};

struct ExtractionReport
{
    bool extracted = false; // every top-level entry reached the destination
    QString failure;        // what went wrong (already logged); empty when extracted
    QStringList placed;     // destination paths of the top-level entries moved, in order
    QStringList files;      // the files unpacked (paths inside the staging folder), in archive order
    bool archiveKept = true;
};

// Unpacks the archive on a worker into the staging folder, then moves its top-level entries into the destination
// under unique names, never replacing anything. Never fails: a failure is logged and reported. On an unpacking
// failure (unreadable archive, cancel, too little free space) the staging folder goes, and the archive stays
// while the session is open; when a move fails, what moved stays, the rest goes with the staging folder and the
// archive stays. Event-loop thread.
QCoro::Task<ExtractionReport> extractArchive(ExtractionJob job);

} // namespace tembrel
