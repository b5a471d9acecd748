#include "features/send/send_text_file.h"

#include "core/services/transfer/files/file_system_error.h"
#include "core/utils/on_worker.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tembrel {
namespace {

// Names taken by earlier texts of the same moments are skipped, this many at most.
constexpr int kNameAttempts = 1000;
constexpr mode_t kOwnerOnly = 0600;

// The name is leased before the file is made, so that no sweep ever sees it unheld.
int createExclusive(const QString &folder, const QString &prefix, qint64 startMs, QString &path, TempPathLease &lease)
{
    for (int i = 0; i < kNameAttempts; ++i) {
        path = QDir(folder).filePath(prefix + QString::number(startMs + i) + QStringLiteral(".txt"));
        lease = TempPathLease(path);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              kOwnerOnly);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            throw FileSystemError(QStringLiteral("Cannot create file"), path, errno);
    }
    throw FileSystemError(QStringLiteral("Cannot create file"), path, EEXIST);
}

SendTextFile write(const QString &text, const QString &prefix, const QString &folder, qint64 startMs)
{
    if (!QDir().mkpath(folder))
        throw FileSystemError(QStringLiteral("Cannot create folder"), folder);
    QString path;
    TempPathLease lease;
    const int fd = createExclusive(folder, prefix, startMs, path, lease);
    const QByteArray bytes = text.toUtf8();
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw FileSystemError(QStringLiteral("Cannot write file"), path, error);
        }
        written += n;
    }
    const bool synced = ::fsync(fd) == 0;
    const int syncError = errno;
    ::close(fd);
    if (!synced)
        throw FileSystemError(QStringLiteral("Cannot write file"), path, syncError);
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
