#include "core/services/transfer/send/selection_archive.h"

#include "core/services/transfer/files/file_system_error.h"
#include "core/utils/on_worker.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace tembrel {
namespace {

// Two sends in the same millisecond each get their own folder: the next free millisecond name is taken.
constexpr int kFolderAttempts = 100;
// Shared temporary folders are readable by others; what is being sent is not.
constexpr mode_t kFolderMode = 0700;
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
    const char *reason = archive_error_string(writer);
    throw ArchiveWriteError((what + QStringLiteral(": ") +
                             (reason ? QString::fromLocal8Bit(reason) : QStringLiteral("unknown archive error")))
                                .toStdString());
}

QString makeFolder(const QString &tempFolder)
{
    if (!QDir().mkpath(tempFolder))
        throw FileSystemError(QStringLiteral("Cannot create folder"), tempFolder);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QString folder;
    for (int i = 0; i < kFolderAttempts; ++i) {
        folder = QDir(tempFolder).filePath(kSelectionFolderPrefix + QString::number(now + i));
        if (::mkdir(QFile::encodeName(folder).constData(), kFolderMode) == 0)
            return folder;
        if (errno != EEXIST)
            throw FileSystemError(QStringLiteral("Cannot create folder"), folder, errno);
    }
    throw FileSystemError(QStringLiteral("Cannot create folder"), folder, EEXIST);
}

void addFile(archive *writer, const SendFile &file, std::vector<char> &block)
{
    QFile input(file.path);
    if (!input.open(QIODevice::ReadOnly)) {
        if (!input.exists())
            return; // gone since it was chosen
        throw FileSystemError(QStringLiteral("Cannot open file"), file.path);
    }
    const QFileInfo info(file.path);
    const QString name = file.relativePath && !file.relativePath->isEmpty() ? *file.relativePath : info.fileName();
    std::unique_ptr<archive_entry, EntryCloser> entry(archive_entry_new());
    archive_entry_set_pathname_utf8(entry.get(), name.toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), input.size()); // lets the writer choose Zip64 for large files
    archive_entry_set_mtime(entry.get(), info.lastModified().toSecsSinceEpoch(), 0);
    if (archive_write_header(writer, entry.get()) != ARCHIVE_OK)
        throwWriter(writer, QStringLiteral("cannot add '%1'").arg(name));
    for (;;) {
        const qint64 length = input.read(block.data(), qint64(block.size()));
        if (length < 0)
            throw FileSystemError(QStringLiteral("Cannot read file"), file.path);
        if (length == 0)
            break;
        if (archive_write_data(writer, block.data(), size_t(length)) != length)
            throwWriter(writer, QStringLiteral("cannot write '%1'").arg(name));
    }
}

SendFile writeArchive(const QList<SendFile> &files, const QString &tempFolder)
{
    const QString archivePath = QDir(makeFolder(tempFolder)).filePath(kSelectionArchiveName);
    ArchiveWriter writer(archive_write_new());
    if (!writer || archive_write_set_format_zip(writer.get()) != ARCHIVE_OK ||
        archive_write_set_options(writer.get(), "hdrcharset=UTF-8") != ARCHIVE_OK)
        throw ArchiveWriteError("cannot start the zip writer");
    if (archive_write_open_filename(writer.get(), QFile::encodeName(archivePath).constData()) != ARCHIVE_OK)
        throwWriter(writer.get(), QStringLiteral("cannot create '%1'").arg(archivePath));
    std::vector<char> block(kReadBlockBytes);
    for (const SendFile &file : files) {
        if (!file.isDirectory)
            addFile(writer.get(), file, block);
    }
    // Writes the central directory; a failure here leaves an unreadable archive.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        throwWriter(writer.get(), QStringLiteral("cannot finish '%1'").arg(archivePath));
    return SendFile{archivePath, std::nullopt, false};
}

} // namespace

QCoro::Task<SendFile> compressSelection(QList<SendFile> files, QString tempFolder)
{
    auto work = startOnWorker([files = std::move(files), tempFolder] { return writeArchive(files, tempFolder); });
    WorkerOutcome<SendFile> outcome = co_await work;
    co_return outcome.take();
}

} // namespace tembrel
