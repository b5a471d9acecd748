/*
 * Unpacks a zip with libarchive into a staging folder in one blocking pass. unpackZip() opens the
 * archive and walks its headers; for each one the Unpacker chooses a target, makes the folder or
 * creates the file, and copies the data block by block under the stop flag and the byte budget.
 * Entries that cannot be placed are skipped without a word, while a damaged archive, a stop or a
 * spent budget ends the run with an exception and no result.
 */
#include "core/services/transfer/receive/zip_unpacker.h"

#include "core/services/transfer/files/archive_file_name.h"
#include "core/services/transfer/files/exclusive_files.h"
#include "core/services/transfer/files/file_system_error.h"
#include "core/services/transfer/files/free_space.h"
#include "core/services/transfer/files/fs_path.h"
#include "core/services/transfer/files/portable_naming.h"
#include "platform/errors/state_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace tembrel {
namespace {

constexpr size_t kReadBlockBytes = 1024 * 1024;
constexpr size_t kOpenBlockBytes = 64 * 1024;

struct ArchiveCloser
{
    void operator()(archive *reader) const { archive_read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveCloser>;

QString readerError(archive *reader)
{
    const char *text = archive_error_string(reader);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown archive error");
}

[[noreturn]] void throwFormat(const QString &text)
{
    throw ArchiveFormatError(text.toStdString());
}

void checkStop(const std::atomic<bool> &stop)
{
    // Relaxed order is enough: the flag publishes no other data, and seeing it late costs at most
    // a little more work.
    if (stop.load(std::memory_order_relaxed))
        throw StateError(QStringLiteral("cancelled"));
}

// The name as stored: zip names flagged UTF-8 (our own writer's) come out as UTF-8; others as the reader decoded
// them for the process's locale.
QString entryName(archive_entry *entry)
{
    if (const char *utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    const char *raw = archive_entry_pathname(entry);
    return raw ? QString::fromLocal8Bit(raw) : QString();
}

// The target of an entry inside the staging folder, or none when nothing usable is left of its name.
std::optional<QString> targetFor(const QString &stagingDir, const QString &name)
{
    const QStringList segments = naming::portableSegments(name);
    if (segments.isEmpty())
        return std::nullopt;
    const QString target = QDir::cleanPath(stagingDir + QLatin1Char('/') + segments.join(QLatin1Char('/')));
    // Tested on the cleaned path, where any ".." is already resolved. The staging folder itself is
    // refused too, as an entry has to land inside it.
    if (target == stagingDir || !naming::isWithinFolder(target, stagingDir))
        return std::nullopt;
    return target;
}

// Holds the state of one run: the file list and byte total grow across entries until take() moves
// them out, so take() comes last.
class Unpacker
{
public:
    Unpacker(QString stagingDir, std::optional<qint64> budget, const std::atomic<bool> &stop)
        : m_staging(std::move(stagingDir)), m_budget(budget), m_stop(stop), m_block(kReadBlockBytes)
    {
    }

    void entry(archive *reader, archive_entry *entry)
    {
        // Links of either kind, devices, FIFOs and sockets are never made.
        const mode_t type = archive_entry_filetype(entry);
        // libarchive reports a hard link in a field of its own, not in the file type, hence the
        // separate test. Returning without reading the data is fine, as the next header call skips
        // what is left of an entry.
        if (archive_entry_hardlink(entry) || (type != AE_IFREG && type != AE_IFDIR))
            return;
        const std::optional<QString> target = targetFor(m_staging, entryName(entry));
        if (!target)
            return;
        if (type == AE_IFDIR) {
            QDir().mkpath(*target); // a failure leaves the folder to the files inside it, which are then skipped
            return;
        }
        file(reader, *target);
    }

    UnpackedFiles take() { return std::move(m_result); }

private:
    void file(archive *reader, const QString &target)
    {
        const QString parent = QFileInfo(target).path();
        // A zip may list a file before its folder or leave the folder out, so missing parents are
        // made here.
        if (parent != m_staging && !QDir().mkpath(parent))
            return;
        OwnedFd out;
        try {
            out = exclusive_files::createFileExclusive(target);
        } catch (const FileSystemError &error) {
            // Something is already there (the first entry of a name wins), or a file stands where a folder
            // of the path should be.
            if (error.osError() == EEXIST || error.osError() == ENOTDIR)
                return;
            throw;
        }
        // Listed before any data is read, so an empty file is reported as well.
        m_result.files.append(target);
        for (;;) {
            checkStop(m_stop);
            const la_ssize_t length = archive_read_data(reader, m_block.data(), m_block.size());
            if (length < 0)
                throwFormat(QStringLiteral("damaged zip: cannot read '%1': %2").arg(target, readerError(reader)));
            if (length == 0)
                break;
            // Tested before the write and against the bytes of all entries so far, counted as they
            // are unpacked, not as the archive declares them. With a budget of 100 and 90 bytes
            // written, a block of 10 still goes through and one of 11 throws.
            if (m_budget && m_result.bytes + length > *m_budget)
                throw FileSystemError(
                    QStringLiteral("Extracting would leave less than %1 MiB free").arg(kFreeSpaceMargin >> 20), target,
                    ENOSPC);
            exclusive_files::writeAll(out.get(), QByteArrayView(m_block.data(), qsizetype(length)), target);
            m_result.bytes += length;
        }
    }

    const QString m_staging;
    const std::optional<qint64> m_budget;
    // Held by reference, so the caller's flag must outlive the run.
    const std::atomic<bool> &m_stop;
    std::vector<char> m_block;
    UnpackedFiles m_result;
};

} // namespace

UnpackedFiles unpackZip(const QString &archivePath, const QString &stagingDir, std::optional<qint64> byteBudget,
                        const std::atomic<bool> &stop)
{
    ArchiveReader reader(archive_read_new());
    if (!reader)
        throwFormat(QStringLiteral("cannot start the zip reader"));
    // Only this format is enabled, so any other kind of archive is refused as unreadable.
    archive_read_support_format_zip_seekable(reader.get());
    if (archive_file_name::openForReading(reader.get(), toFsPath(archivePath).c_str(), kOpenBlockBytes) != ARCHIVE_OK)
        throwFormat(QStringLiteral("unreadable zip: ") + readerError(reader.get()));

    // Cleaned like the targets, which are compared with it as text: "/tmp/s/" would never equal
    // the cleaned "/tmp/s".
    Unpacker unpacker(QDir::cleanPath(stagingDir), byteBudget, stop);
    int entries = 0;
    for (;;) {
        // The entry belongs to the reader and is valid only until the next header is read.
        archive_entry *entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // libarchive's codes fall below zero as they get worse, so a plain warning passes and only
        // graver results stop the run. A failure before the first entry reads as "unreadable", a
        // later one as "damaged".
        if (status < ARCHIVE_WARN)
            throwFormat((entries == 0 ? QStringLiteral("unreadable zip: ") : QStringLiteral("damaged zip: ")) +
                        readerError(reader.get()));
        // Counted before any filtering: an archive holding nothing but links gives an empty
        // result, not an error.
        ++entries;
        checkStop(stop);
        unpacker.entry(reader.get(), entry);
    }
    if (entries == 0)
        throwFormat(QStringLiteral("unreadable zip"));
    return unpacker.take();
}

} // namespace tembrel
