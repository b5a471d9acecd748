/*
 * Packs a selection into one zip archive in a new temporary folder, so that it can be sent as a
 * single file. compressSelection hands the work to a worker, where writeArchive leases and makes
 * the folder, opens a libarchive writer, adds the entries in list order and closes the archive.
 * The files share one read block and one set of taken names. The folder's lease passes to the
 * caller together with the archive's path.
 */
#include "core/services/transfer/send/selection_archive.h"

#include "core/services/transfer/files/archive_file_name.h"
#include "core/services/transfer/files/exclusive_files.h"
#include "core/services/transfer/files/file_system_error.h"
#include "core/services/transfer/files/fs_path.h"
#include "core/utils/on_worker.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

namespace tembrel {
namespace {

// Two sends in the same millisecond each get their own folder: the next free millisecond name is taken.
constexpr int kFolderAttempts = 100;
// Shared temporary folders are readable by others; what is being sent is not.
constexpr int kFolderMode = 0700;
// The block is allocated once per archive and reused for each file, so memory use does not grow
// with file size.
constexpr qint64 kReadBlockBytes = 1024 * 1024;

struct WriterCloser
{
    void operator()(archive *writer) const { archive_write_free(writer); }
};
using ArchiveWriter = std::unique_ptr<archive, WriterCloser>;

struct EntryCloser
{
    void operator()(archive_entry *entry) const { archive_entry_free(entry); }
};

[[noreturn]] void throwWriter(archive *writer, const QString &what)
{
    // The text belongs to the writer, so it is copied into the exception before unwinding frees
    // the writer.
    const char *reason = archive_error_string(writer);
    throw ArchiveWriteError((what + QStringLiteral(": ") +
                             (reason ? QString::fromLocal8Bit(reason) : QStringLiteral("unknown archive error")))
                                .toStdString());
}

// The new folder, leased before it is made so that no sweep ever sees it unheld.
TempPathLease makeFolder(const QString &tempFolder)
{
    if (!QDir().mkpath(tempFolder))
        throw FileSystemError(QStringLiteral("Cannot create folder"), tempFolder);
    // The clock is read once and the attempts count up from it: if the name ending in
    // 1700000000000 is taken, 1700000000001 is next, up to 99 above the start.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QString folder;
    for (int i = 0; i < kFolderAttempts; ++i) {
        folder = QDir(tempFolder).filePath(kSelectionFolderPrefix + QString::number(now + i));
        TempPathLease lease(folder);
        try {
            exclusive_files::createFolderExclusive(folder, kFolderMode);
            return lease;
        } catch (const FileSystemError &error) {
            // Only a name already in use is worth another attempt; the lease on it ends with this
            // pass of the loop. Other errors, such as a missing permission, go straight to the
            // caller.
            if (error.osError() != EEXIST)
                throw;
        }
    }
    throw FileSystemError(QStringLiteral("Cannot create folder"), folder, EEXIST);
}

// Entry names already written; the receiver keeps one file per name, so a second "a.pdf" becomes "a (1).pdf".
class EntryNames
{
public:
    // Returns the wanted name or the first free numbered form of it. For a taken "docs/a.pdf" the
    // slash is at 4 and the dot at 6, so the number goes in at 6: "docs/a (1).pdf". In
    // "v1.2/readme" the last dot lies before the slash and is no extension, which gives
    // "v1.2/readme (1)".
    QString claim(const QString &wanted)
    {
        QString name = wanted;
        const qsizetype slash = wanted.lastIndexOf(QLatin1Char('/'));
        const qsizetype dot = wanted.lastIndexOf(QLatin1Char('.'));
        // A leading dot is part of the name (".bashrc"), not an extension.
        const qsizetype split = dot > slash + 1 ? dot : wanted.size();
        // Each candidate is built from the wanted name, not from the last candidate, so the second
        // clash gives "a (2).pdf" and not "a (1) (1).pdf".
        for (int n = 1; m_taken.contains(name); ++n)
            name = wanted.left(split) + QStringLiteral(" (%1)").arg(n) + wanted.mid(split);
        m_taken.insert(name);
        return name;
    }

private:
    QSet<QString> m_taken;
};

QString entryNameOf(const SendFile &file)
{
    // An empty relative path counts as none, as it would give the entry no name.
    return file.relativePath && !file.relativePath->isEmpty() ? *file.relativePath : QFileInfo(file.path).fileName();
}

void writeHeader(archive *writer, archive_entry *entry, const QString &name)
{
    // Only ARCHIVE_OK passes, so a mere warning from libarchive also ends the archive.
    if (archive_write_header(writer, entry) != ARCHIVE_OK)
        throwWriter(writer, QStringLiteral("cannot add '%1'").arg(name));
}

// An empty folder of the selection, so the receiver recreates it.
void addFolder(archive *writer, const SendFile &folder, EntryNames &names)
{
    // The name is claimed without its closing slash, so a folder and a file of the same name clash
    // and get different names.
    const QString name = names.claim(entryNameOf(folder));
    std::unique_ptr<archive_entry, EntryCloser> entry(archive_entry_new());
    archive_entry_set_pathname_utf8(entry.get(), (name + QLatin1Char('/')).toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFDIR);
    archive_entry_set_perm(entry.get(), 0755);
    writeHeader(writer, entry.get(), name);
}

void addFile(archive *writer, const SendFile &file, EntryNames &names, std::vector<char> &block)
{
    QFile input(file.path);
    // A file that has vanished is left out without a message, while one that exists but cannot be
    // opened fails the whole archive. The name is claimed only after the open succeeds, so a
    // vanished file uses none up.
    if (!input.open(QIODevice::ReadOnly)) {
        if (!input.exists())
            return; // gone since it was chosen
        throw FileSystemError(QStringLiteral("Cannot open file"), file.path);
    }
    const QFileInfo info(file.path);
    const QString name = names.claim(entryNameOf(file));
    std::unique_ptr<archive_entry, EntryCloser> entry(archive_entry_new());
    archive_entry_set_pathname_utf8(entry.get(), name.toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    // Fixed permissions are written; those of the local file are not passed on.
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), input.size()); // lets the writer choose Zip64 for large files
    archive_entry_set_mtime(entry.get(), info.lastModified().toSecsSinceEpoch(), 0);
    writeHeader(writer, entry.get(), name);
    for (;;) {
        const qint64 length = input.read(block.data(), qint64(block.size()));
        if (length < 0)
            throw FileSystemError(QStringLiteral("Cannot read file"), file.path);
        if (length == 0)
            break;
        // The call returns the number of bytes taken or a negative error code, so a short write is
        // treated as a failure too.
        if (archive_write_data(writer, block.data(), size_t(length)) != length)
            throwWriter(writer, QStringLiteral("cannot write '%1'").arg(name));
    }
}

// Whether an archive would hold anything: a folder, or a file that still exists.
bool hasContent(const QList<SendFile> &files)
{
    return std::any_of(files.begin(), files.end(),
                       [](const SendFile &file) { return file.isDirectory || QFileInfo::exists(file.path); });
}

std::optional<PackedSelection> writeArchive(const QList<SendFile> &files, const QString &tempFolder)
{
    // Asked before the folder is made, so a selection with nothing left to send creates nothing on
    // disk.
    if (!hasContent(files))
        return std::nullopt;
    // Declared before the writer and so destroyed after it: on an exception the writer is freed
    // while the folder is still leased.
    TempPathLease folder = makeFolder(tempFolder);
    const QString archivePath = QDir(folder.path()).filePath(kSelectionArchiveName);
    ArchiveWriter writer(archive_write_new());
    if (!writer || archive_write_set_format_zip(writer.get()) != ARCHIVE_OK ||
        archive_write_set_options(writer.get(), "hdrcharset=UTF-8") != ARCHIVE_OK)
        throw ArchiveWriteError("cannot start the zip writer");
    if (archive_file_name::openForWriting(writer.get(), toFsPath(archivePath).c_str()) != ARCHIVE_OK)
        throwWriter(writer.get(), QStringLiteral("cannot create '%1'").arg(archivePath));
    EntryNames names;
    std::vector<char> block(kReadBlockBytes);
    for (const SendFile &file : files) {
        if (file.isDirectory)
            addFolder(writer.get(), file, names);
        else
            addFile(writer.get(), file, names, block);
    }
    // Writes the central directory; a failure here leaves an unreadable archive.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        throwWriter(writer.get(), QStringLiteral("cannot finish '%1'").arg(archivePath));
    // The lease moves into the result, so the folder stays held for as long as the caller keeps
    // it. Without a relative path the archive counts as a file chosen by itself.
    return PackedSelection{SendFile{archivePath, std::nullopt, false}, std::move(folder)};
}

} // namespace

QCoro::Task<std::optional<PackedSelection>> compressSelection(QList<SendFile> files, QString tempFolder)
{
    // The lambda owns its list and folder path, so the worker reads nothing from the suspended
    // coroutine or its caller.
    auto work = startOnWorker([files = std::move(files), tempFolder] { return writeArchive(files, tempFolder); });
    WorkerOutcome<std::optional<PackedSelection>> outcome = co_await work;
    co_return outcome.take();
}

} // namespace tembrel
