#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tembrel {

// One entry of a send list: a regular file, or a folder that holds nothing to send (announced with size 0 and
// created by the receiver).
struct SendFile
{
    QString path; // local path as given
    // Relative to the chosen folder's parent, starting with the chosen folder's name, "/" as separator; none for
    // a file chosen by itself.
    std::optional<QString> relativePath;
    bool isDirectory = false;

    friend bool operator==(const SendFile &, const SendFile &) = default;
};

struct CollectResult
{
    QList<SendFile> files;
    qint64 totalBytes = 0; // sizes of the regular files at the time of the expansion
};

// Turns chosen files and folders into a flat send list. Links are never followed and never sent; hidden files
// are sent like any other; a folder that cannot be listed is logged and skipped, at any depth.
class FileCollector
{
public:
    FileCollector() = delete;

    // Walks on a worker thread and completes on the caller's event loop. Fails only for an error that is not a
    // file-system error.
    static QCoro::Task<CollectResult> expandPaths(QStringList paths);

    // The same expansion done on the calling thread.
    static CollectResult expandPathsSync(const QStringList &paths);
};

} // namespace tembrel
