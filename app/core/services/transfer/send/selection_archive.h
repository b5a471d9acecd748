#pragma once

#include "core/services/transfer/files/temp_paths_in_use.h"
#include "core/services/transfer/send/file_collector.h"

#include <QCoroTask>
#include <QDir>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tembrel {

// Compress-on-send packs the whole send list into one archive of this name, inside a fresh folder
// "tembrel-zip-<milliseconds>" of the temporary folder; the sender deletes that folder when the send ends, and
// the start-up sweep removes what a crash left.
inline const QString kSelectionArchiveName = QStringLiteral("Tembrel.zip");
inline const QString kSelectionFolderPrefix = QStringLiteral("tembrel-zip-");

class ArchiveWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A written archive and the lease on its folder, taken before the folder existed: the cache sweep leaves the folder
// alone for as long as the lease is held.
struct PackedSelection
{
    SendFile archive;
    TempPathLease folder;
};

// Writes the files of `files` into a zip archive (deflate, UTF-8 names, Zip64 when needed), each under its
// relative path or else its base name, made unique ("a.pdf", "a (1).pdf") so the receiver keeps every one;
// folder markers become folder entries and files that no longer exist are skipped. Runs on a worker. Returns the
// archive as a send-list entry with its folder's lease, or none when nothing would go into it (no folder and no file
// left). Throws ArchiveWriteError or FileSystemError; the folder and a partial archive then stay for the sweep.
QCoro::Task<std::optional<PackedSelection>> compressSelection(QList<SendFile> files,
                                                              QString tempFolder = QDir::tempPath());

} // namespace tembrel
