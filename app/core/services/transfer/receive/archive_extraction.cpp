#include "core/services/transfer/receive/archive_extraction.h"

#include "core/services/transfer/files/exclusive_files.h"
#include "core/services/transfer/files/file_system_error.h"
#include "core/services/transfer/files/tree_removal.h"
#include "core/services/transfer/receive/zip_unpacker.h"
#include "core/utils/on_worker.h"
#include "platform/errors/error_text.h"
#include "platform/errors/state_error.h"
#include "platform/log/log.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <atomic>
#include <memory>

namespace tembrel {
namespace {

const QString kArea = QStringLiteral("transfer");
// Private while it fills; only the entries moved out of it are seen.
constexpr int kStagingMode = 0700;

bool stillCurrent(const ExtractionJob &job) noexcept
{
    try {
        return job.isCurrent && job.isCurrent();
    } catch (...) {
        return false;
    }
}

// Made afresh: a folder already under that name is not ours to fill or to remove.
void makeStagingDir(const QString &staging)
{
    const QString parent = QFileInfo(staging).path();
    if (!QDir().mkpath(parent))
        throw FileSystemError(QStringLiteral("Cannot create folder"), parent);
    exclusive_files::createFolderExclusive(staging, kStagingMode);
}

// Unpacks on a worker while the loop keeps asking whether the session is still open; once it is not, the worker
// stops before its next entry or block.
QCoro::Task<UnpackedFiles> unpackWatched(ExtractionJob job, QString staging)
{
    auto stop = std::make_shared<std::atomic<bool>>(false);
    QTimer poll;
    poll.setInterval(job.cancelCheckInterval);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&job, stop] {
        if (!stillCurrent(job))
            stop->store(true);
    });
    poll.start();
    auto work = startOnWorker([archive = job.archivePath, staging, freeSpace = job.freeSpace, stop] {
        const std::optional<qint64> free = freeSpace ? freeSpace(staging) : std::nullopt;
        const std::optional<qint64> budget = free ? std::optional(*free - kFreeSpaceMargin) : std::nullopt;
        return unpackZip(archive, staging, budget, *stop);
    });
    WorkerOutcome<UnpackedFiles> outcome = co_await work;
    co_return outcome.take();
}

QCoro::Task<> removeTreeOnWorker(QString path)
{
    auto work = startOnWorker([path] { return removeTree(path).has_value(); });
    const WorkerOutcome<bool> outcome = co_await work; // what stays is left to the staging sweep
    Q_UNUSED(outcome);
}

} // namespace

QString extractStagingDir(const QString &receiveDir, const QString &sessionId)
{
    return QDir::cleanPath(receiveDir + QLatin1Char('/') + kExtractStagingPrefix + sessionId);
}

QCoro::Task<ExtractionReport> extractArchive(ExtractionJob job)
{
    ExtractionReport report;
    const QString staging = QDir::cleanPath(job.stagingDir);
    bool stagingMade = false;
    std::optional<QString> failure;
    try {
        makeStagingDir(staging);
        stagingMade = true;
        QCoro::Task<UnpackedFiles> unpacking = unpackWatched(job, staging);
        UnpackedFiles unpacked = co_await std::move(unpacking);
        if (!stillCurrent(job))
            throw StateError(QStringLiteral("cancelled"));
        report.files = std::move(unpacked.files);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (failure) {
        logLine(kArea, QStringLiteral("extract failed for ") + job.archivePath + QStringLiteral(": ") + *failure);
        report.failure = *failure;
        if (stagingMade) {
            QCoro::Task<> removing = removeTreeOnWorker(staging);
            co_await std::move(removing);
        }
        // A session that ended takes its archive along; an open one completes with it as an ordinary file.
        if (!stillCurrent(job))
            QFile::remove(job.archivePath);
        report.archiveKept = QFileInfo::exists(job.archivePath);
        co_return report;
    }

    const QFileInfoList entries =
        QDir(staging).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    auto owner = std::make_shared<ReservationSet>();
    bool movedAll = true;
    try {
        for (const QFileInfo &entry : entries) {
            const EntryKind kind = entry.isDir() && !entry.isSymLink() ? EntryKind::Folder : EntryKind::File;
            const QString requested = QDir(job.destinationDir).filePath(entry.fileName());
            QCoro::Task<QString> reserving = job.reservations.reserveUniquePath(requested, owner, kind);
            const QString reserved = co_await std::move(reserving);
            QCoro::Task<QString> moving =
                job.reservations.moveToReservedPath(entry.absoluteFilePath(), requested, reserved, owner, kind);
            report.placed.append(co_await std::move(moving));
        }
    } catch (...) {
        movedAll = false;
        failure = errorText(std::current_exception());
    }
    if (!movedAll) {
        logLine(kArea, QStringLiteral("moving extracted files failed: ") + *failure);
        report.failure = *failure;
    }
    job.reservations.release(owner);
    QCoro::Task<> removing = removeTreeOnWorker(staging);
    co_await std::move(removing);
    // Nothing received is lost: the archive goes only when all it held has arrived.
    if (movedAll)
        QFile::remove(job.archivePath);
    report.archiveKept = QFileInfo::exists(job.archivePath);
    report.extracted = movedAll;
    co_return report;
}

} // namespace tembrel
