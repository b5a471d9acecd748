#include "core/services/transfer/send/file_collector.h"

#include "core/services/transfer/files/file_system_error.h"
#include "core/services/transfer/files/fs_path.h"
#include "core/services/transfer/files/path_kind.h"
#include "core/services/transfer/files/portable_naming.h"
#include "platform/log/log.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QtConcurrent>

#include <filesystem>
#include <system_error>
#include <vector>

namespace tembrel {

namespace fs = std::filesystem;

namespace {

// Relative paths travel with "/" only, whatever the sending platform uses.
QString toWire(QString relative)
{
    return relative.replace(u'\\', u'/');
}

QString joined(const QString &prefix, const QString &name)
{
    return prefix + QDir::separator() + name;
}

// The name a chosen folder is announced under, and so the first segment of every path below it: its own; for the
// root of a file system, which has none, its volume's label, else the name of a nameless entry.
QString chosenFolderName(const QString &folder)
{
    const QString name = QFileInfo(folder).fileName();
    if (!name.isEmpty())
        return name;
    const QString label = QStorageInfo(folder).name();
    if (!label.isEmpty() && !label.contains(u'/') && !label.contains(u'\\'))
        return label;
    return naming::kNamelessEntryName;
}

// What is at the path itself, never through a link or junction (std::filesystem's symlink_status reads through
// both on Windows). An entry the system cannot examine is skipped like a link.
PathKind entryKind(const QString &path)
{
    try {
        return pathKindOf(path);
    } catch (const FileSystemError &) {
        return PathKind::Other;
    }
}

// Appends the entries of one folder, depth first, in listing order. Answers whether the folder produced
// anything; an unreadable folder counts as handled so that no folder entry stands in for it.
bool walkDir(const fs::path &folder, QList<SendFile> &out, const QString &prefix)
{
    std::vector<fs::directory_entry> listing;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        listing.push_back(*it);
    if (error) {
        logLine(QStringLiteral("collect"), QStringLiteral("skipping unreadable folder %1: %2")
                                               .arg(fromFsPath(folder), QString::fromStdString(error.message())));
        return true;
    }

    bool produced = false;
    for (const fs::directory_entry &entry : listing) {
        const PathKind kind = entryKind(fromFsPath(entry.path()));
        const QString name = fromFsPath(entry.path().filename());
        if (kind == PathKind::Folder) {
            const QString relative = joined(prefix, name);
            if (!walkDir(entry.path(), out, relative))
                out.append({fromFsPath(entry.path()), toWire(relative), true});
            produced = true;
        } else if (kind == PathKind::File) {
            out.append({fromFsPath(entry.path()), toWire(joined(prefix, name)), false});
            produced = true;
        }
        // Links, pipes, sockets and devices are not sent.
    }
    return produced;
}

} // namespace

CollectResult FileCollector::expandPathsSync(const QStringList &paths)
{
    CollectResult result;
    for (const QString &path : paths) {
        const PathKind kind = entryKind(path);
        if (kind == PathKind::Folder) {
            // The folder's entries and its own entry carry the cleaned path: one given as "docs/" would otherwise
            // be announced with an empty file name, the last segment of its path.
            const QString folder = QDir::cleanPath(path);
            const QString name = chosenFolderName(folder);
            if (!walkDir(toFsPath(folder), result.files, name))
                result.files.append({folder, toWire(name), true});
        } else if (kind == PathKind::File) {
            result.files.append({path, std::nullopt, false});
        }
        // A link, a missing path or any other kind of entry is skipped without a message.
    }
    for (const SendFile &file : std::as_const(result.files)) {
        if (file.isDirectory)
            continue;
        std::error_code error;
        const std::uintmax_t size = fs::file_size(toFsPath(file.path), error);
        // A file gone since the walk stays in the list; the upload reports it.
        if (!error)
            result.totalBytes += qint64(size);
    }
    return result;
}

QCoro::Task<CollectResult> FileCollector::expandPaths(QStringList paths)
{
    // Walking a large tree would stall the loop; the walk touches no shared state, so it runs on a worker.
    QFuture<CollectResult> walk = QtConcurrent::run(&FileCollector::expandPathsSync, std::move(paths));
    co_return co_await walk;
}

} // namespace tembrel
