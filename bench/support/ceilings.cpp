/*
 * Times a plain buffered file write and turns it into a rate, with the helpers that print figures
 * and quiet the disk. fileWriteRate does not settle by itself, so a caller that wants comparable
 * runs calls settle() first.
 */
#include "bench/support/ceilings.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace tembrel::bench {

namespace {

constexpr int kSettleSeconds = 3;
constexpr qint64 kWriteChunkBytes = 1024 * 1024;

} // namespace

void printFigure(const QString &name, double value, const char *unit)
{
    std::printf("%s: %.3f %s\n", qPrintable(name), value, unit);
    // Stdout is fully buffered when it is not a terminal; the flush lets each figure out at once.
    std::fflush(stdout);
}

double gbPerSecond(qint64 bytes, double seconds)
{
    return static_cast<double>(bytes) / seconds / 1e9;
}

void settle()
{
    ::sync();
    QThread::sleep(kSettleSeconds);
}

std::optional<double> fileWriteRate(const QString &directory, qint64 bytes)
{
    const QByteArray path = QDir(directory).filePath(QStringLiteral("ceiling.bin")).toLocal8Bit();
    const QByteArray chunk(kWriteChunkBytes, '\0');
    QElapsedTimer clock;
    clock.start();
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        return std::nullopt;
    }
    bool ok = true;
    // Whole chunks are written, so the rate is exact only when `bytes` is a multiple of 1 MiB.
    for (qint64 written = 0; ok && written < bytes; written += chunk.size()) {
        ok = ::write(fd, chunk.constData(), chunk.size()) == chunk.size();
    }
    // close() stands first so that it runs even after a failed write.
    ok = ::close(fd) == 0 && ok;
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    ::unlink(path.constData());
    return ok ? std::optional(gbPerSecond(bytes, seconds)) : std::nullopt;
}

} // namespace tembrel::bench
