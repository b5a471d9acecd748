/*
 * Writes a text to a fresh file on a worker thread and returns it with its lease. The calling side
 * fixes the name prefix and the start time; the worker then makes the folder, finds a free name,
 * writes, flushes and closes. The lease moves out with the result, so when a step throws it ends
 * with the unwinding.
 */
#include "features/send/send_text_file.h"

#include "core/services/transfer/files/exclusive_files.h"
#include "core/services/transfer/files/file_system_error.h"
#include "core/utils/on_worker.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <utility>

namespace tembrel {
namespace {

// Names taken by earlier texts of the same moments are skipped, this many at most.
constexpr int kNameAttempts = 1000;
constexpr int kOwnerOnly = 0600;

// The name is leased before the file is made, so that no sweep ever sees it unheld.
OwnedFd createExclusive(const QString &folder, const QString &prefix, qint64 startMs, QString &path,
                        TempPathLease &lease)
{
    // With a start of 5000 and the names for 5000 and 5001 taken, the third try uses 5002. Each
    // round's new lease replaces the one on the name tried before.
    for (int i = 0; i < kNameAttempts; ++i) {
        path = QDir(folder).filePath(prefix + QString::number(startMs + i) + QStringLiteral(".txt"));
        lease = TempPathLease(path);
        try {
            return exclusive_files::createFileExclusive(path, kOwnerOnly);
        } catch (const FileSystemError &error) {
            // Only a taken name is worth another try; other errors, such as a missing permission,
            // go straight to the caller.
            if (error.osError() != EEXIST)
                throw;
        }
    }
    throw FileSystemError(QStringLiteral("Cannot create file"), path, EEXIST);
}

SendTextFile write(const QString &text, const QString &prefix, const QString &folder, qint64 startMs)
{
    if (!QDir().mkpath(folder))
        throw FileSystemError(QStringLiteral("Cannot create folder"), folder);
    QString path;
    TempPathLease lease;
    OwnedFd file = createExclusive(folder, prefix, startMs, path, lease);
    const QByteArray bytes = text.toUtf8();
    exclusive_files::writeAll(file.get(), bytes, path);
    exclusive_files::flushToDisk(file.get(), path);
    // Closing can report a write error that surfaced late, so its result counts as part of the
    // write.
    if (const int error = file.close(); error != 0)
        throw FileSystemError(QStringLiteral("Cannot write file"), path, error);
    // The size is that of the UTF-8 bytes written, not the number of characters: "é" is one
    // character but two bytes.
    return SendTextFile{PickedFile{path, lastPathComponent(path), qint64(bytes.size())}, std::move(lease)};
}

} // namespace

QCoro::Task<SendTextFile> writeSendTextFile(QString text, SendTextKind kind, QString tempFolder,
                                            std::function<qint64()> nowMs)
{
    const QString prefix =
        kind == SendTextKind::paste ? QStringLiteral("tembrel-paste-") : QStringLiteral("tembrel-text-");
    const qint64 start = nowMs ? nowMs() : QDateTime::currentMSecsSinceEpoch();
    auto work = startOnWorker([text = std::move(text), prefix, tempFolder = std::move(tempFolder), start] {
        return write(text, prefix, tempFolder, start);
    });
    WorkerOutcome<SendTextFile> outcome = co_await work;
    co_return outcome.take();
}

} // namespace tembrel
