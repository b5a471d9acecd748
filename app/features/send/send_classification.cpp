/*
 * Sorts paths and picker results into the file and folder entries of a send. Kind checks, folder
 * expansion and size lookups run on a worker that owns its list of paths, and the awaiting
 * coroutine takes the outcome, so the caller's loop does not wait on the disk. Picker results that
 * are already files are wrapped without asking the file system.
 */
#include "features/send/send_classification.h"

#include "core/services/transfer/files/file_reading.h"
#include "core/services/transfer/files/file_system_error.h"
#include "core/services/transfer/files/path_kind.h"
#include "core/services/transfer/files/portable_naming.h"
#include "core/utils/on_worker.h"

#include <QCoroFuture>

namespace tembrel {
namespace {

enum class EntryType { file, folder, other };

// The entry itself, never what a link points to.
EntryType entryTypeOf(const QString &path)
{
    PathKind kind = PathKind::Other;
    try {
        kind = pathKindOf(path);
    } catch (const FileSystemError &) {
        return EntryType::other; // what the system cannot tell is not sent
    }
    if (kind == PathKind::File)
        return EntryType::file;
    return kind == PathKind::Folder ? EntryType::folder : EntryType::other;
}

qint64 sizeOf(const QString &path)
{
    const std::optional<file_reading::FileStatus> status = file_reading::statusOf(path);
    return status ? status->size : 0;
}

ClassifyResult classify(const QStringList &paths)
{
    ClassifyResult result;
    for (const QString &path : paths) {
        switch (entryTypeOf(path)) {
        case EntryType::folder:
            // One collector call per folder keeps its contents with its own entry; an error thrown
            // here ends the whole classification.
            result.entries.append(DroppedFolder{path, FileCollector::expandPathsSync({path})});
            break;
        case EntryType::file:
            result.entries.append(DroppedFile{PickedFile{path, lastPathComponent(path), sizeOf(path)}});
            break;
        case EntryType::other:
            break;
        }
    }
    return result;
}

} // namespace

QString lastPathComponent(const QString &path)
{
#ifdef Q_OS_WIN
    // A missing separator gives -1, so the larger index is the last separator of either kind:
    // "C:\a/b.txt" gives 4 and 2, hence "b.txt".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
#else
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
#endif
    // A path that ends in a separator has an empty last component: "a/b/" gives "".
    return cut < 0 ? path : path.mid(cut + 1);
}

QCoro::Task<ClassifyResult> classifyPathsForSend(QStringList paths)
{
    auto work = startOnWorker([paths = std::move(paths)] { return classify(paths); });
    WorkerOutcome<ClassifyResult> outcome = co_await work;
    co_return outcome.take();
}

QCoro::Task<ClassifyResult> classifyPlatformFilesForSend(QList<PickedFile> files)
{
    ClassifyResult result;
    // The list is this coroutine's own, so filling in a name leaves the caller's list as it was.
    for (PickedFile &file : files) {
        if (file.name.isEmpty())
            file.name = naming::kNamelessEntryName;
        result.entries.append(DroppedFile{std::move(file)});
    }
    co_return result;
}

QCoro::Task<QList<PickedFile>> pickedFilesFromPaths(QStringList paths)
{
    auto work = startOnWorker([paths = std::move(paths)] {
        QList<PickedFile> files;
        // The kind is not checked here, so a folder or link becomes an entry too; an empty path
        // skips the lookup and gets size 0.
        for (const QString &path : paths)
            files.append(PickedFile{path, lastPathComponent(path), path.isEmpty() ? 0 : sizeOf(path)});
        return files;
    });
    WorkerOutcome<QList<PickedFile>> outcome = co_await work;
    co_return outcome.take();
}

} // namespace tembrel
