#include "core/services/transfer/send/file_collector.h"

#include "platform/log/log.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <filesystem>
#include <system_error>
#include <vector>

namespace tembrel {

namespace fs = std::filesystem;

namespace {

fs::path toPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString fromPath(const fs::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// Relative paths travel with "/" only, whatever the sending platform uses.
QString toWire(QString relative)
{
    return relative.replace(u'\\', u'/');
}

QString joined(const QString &prefix, const QString &name)
{
    return prefix + QDir::separator() + name;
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
                                               .arg(fromPath(folder), QString::fromStdString(error.message())));
        return true;
    }

    bool produced = false;
    for (const fs::directory_entry &entry : listing) {
        std::error_code statusError;
        const fs::file_type type = entry.symlink_status(statusError).type();
        const QString name = fromPath(entry.path().filename());
        if (type == fs::file_type::directory) {
            const QString relative = joined(prefix, name);
            if (!walkDir(entry.path(), out, relative))
                out.append({fromPath(entry.path()), toWire(relative), true});
            produced = true;
        } else if (type == fs::file_type::regular) {
            out.append({fromPath(entry.path()), toWire(joined(prefix, name)), false});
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
        std::error_code error;
        const fs::path chosen = toPath(path);
        const fs::file_type type = fs::symlink_status(chosen, error).type();
        if (type == fs::file_type::directory) {
            // The folder's entries and its own entry carry the cleaned path: one given as "docs/" would otherwise
            // be announced with an empty file name, the last segment of its path.
            const QString folder = QDir::cleanPath(path);
            const QString name = QFileInfo(folder).fileName();
            if (!walkDir(toPath(folder), result.files, name))
                result.files.append({folder, toWire(name), true});
        } else if (type == fs::file_type::regular) {
            result.files.append({path, std::nullopt, false});
        }
        // A link, a missing path or any other kind of entry is skipped without a message.
    }
    for (const SendFile &file : std::as_const(result.files)) {
        if (file.isDirectory)
            continue;
        std::error_code error;
        const std::uintmax_t size = fs::file_size(toPath(file.path), error);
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
