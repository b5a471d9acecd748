#pragma once

#include "core/services/transfer/send/file_collector.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace tembrel {

// One file as a picker returns it or as the send screen makes it. The path may be empty when a picker could not
// prepare the file; such a file is listed and refused when sending.
struct PickedFile
{
    QString path;
    QString name;
    qint64 size = 0;

    friend bool operator==(const PickedFile &, const PickedFile &) = default;
};

struct DroppedFile
{
    PickedFile file;
};

struct DroppedFolder
{
    QString path;
    CollectResult contents;
};

using DroppedEntry = std::variant<DroppedFile, DroppedFolder>;

struct ClassifyResult
{
    QList<DroppedEntry> entries; // in the order of the input
};

// The last component of a path as this platform separates it ("/", and "\" on Windows too); the whole path when it
// has no separator.
QString lastPathComponent(const QString &path);

// Dropped, picked or shared paths, in order: a folder (never through a link) expanded by the file collector, a
// file with its name and size (0 when unreadable); links, missing paths and other kinds are left out. The file
// system is asked on a worker; the result comes back on the caller's loop. Fails with the collector's error.
QCoro::Task<ClassifyResult> classifyPathsForSend(QStringList paths);

// The file picker's results as files, none left out, an empty name listed as "archivo".
QCoro::Task<ClassifyResult> classifyPlatformFilesForSend(QList<PickedFile> files);

// The picker's paths as picked files: each with its last path component and its size (0 when unreadable), read on
// a worker.
QCoro::Task<QList<PickedFile>> pickedFilesFromPaths(QStringList paths);

} // namespace tembrel
