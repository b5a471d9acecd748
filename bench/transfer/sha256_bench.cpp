// SHA-256 throughput: in memory (the receive path hashes chunks as they arrive) and of a file read on a worker
// (the send path's pre-hash and the resume re-hash). Prints "name: value unit" lines.
#include "core/services/transfer/files/streaming_sha256.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kFileBytes = 512 * kMiB;
constexpr qint64 kChunkBytes = 4 * kMiB;

// 512 MiB in 2,000,000,000 ns gives 256.
double mibPerSecond(qint64 bytes, qint64 elapsedNs)
{
    return double(bytes) / double(kMiB) / (double(elapsedNs) / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // One chunk is built before the clock starts and fed 128 times, so making the data costs no
    // measured time.
    const QByteArray chunk(kChunkBytes, 'x');

    QElapsedTimer timer;
    timer.start();
    tembrel::StreamingSha256 hasher;
    for (qint64 fed = 0; fed < kFileBytes; fed += kChunkBytes)
        hasher.add(chunk);
    // Finishing the digest belongs to the timed work, though its result is not needed.
    hasher.finalizeHex();
    std::printf("streaming_sha256_add: %.0f MiB/s\n", mibPerSecond(kFileBytes, timer.nsecsElapsed()));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("payload"));
    {
        // The enclosing block closes the file, which flushes QFile's buffer before the hash reads
        // it back.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        for (qint64 written = 0; written < kFileBytes; written += kChunkBytes)
            file.write(chunk);
    }

    int status = 0;
    // A coroutine lambda reaches its captures through the lambda object, so `run` must outlive the
    // task; main keeps it while exec() runs.
    auto run = [&]() -> QCoro::Task<> {
        QElapsedTimer fileTimer;
        fileTimer.start();
        try {
            QCoro::Task<QString> hashing = tembrel::sha256OfFile(path);
            co_await std::move(hashing);
            std::printf("sha256_of_file: %.0f MiB/s\n", mibPerSecond(kFileBytes, fileTimer.nsecsElapsed()));
        } catch (const std::exception &error) {
            std::fprintf(stderr, "sha256_of_file failed: %s\n", error.what());
            status = 1;
        }
        // Reached after success and failure alike, as otherwise exec() would not return.
        QCoreApplication::quit();
    };
    // Started from inside the event loop, because a quit() before exec() has no effect.
    QTimer::singleShot(0, &application, [&] { run(); });
    application.exec();
    return status;
}
