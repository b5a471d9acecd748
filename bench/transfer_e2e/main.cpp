// End-to-end transfer figures: our transfer client sending to our receive server on loopback, (a) one 1 GiB file
// and (b) 10,000 files of 4 KiB, over HTTP and HTTPS. Sender and receiver run in processes of their own so that
// each side's peak memory is its own. Beside them, in the same run, the ceilings: single-core SHA-256 speed and a
// plain 1 GiB file write into a receive folder after the same settle step (sync and a pause), taken before and
// after the sends because the shared disk drifts; the lower of the hash and the write is the binding one.
//
//   bench_transfer_e2e                                  runs everything and prints "name: value unit" lines
//   bench_transfer_e2e receive <dir> <settings> <http|https>   (internal roles)
//   bench_transfer_e2e send <port> <http|https> <path>

#include "bench/support/ceilings.h"
#include "bench/support/cpu_time.h"
#include "bench/support/peak_rss.h"
#include "bench/transfer_e2e/e2e_receiver.h"
#include "bench/transfer_e2e/e2e_sender.h"
#include "core/services/transfer/files/streaming_sha256.h"
#include "platform/memory/allocator_tuning.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

using namespace tembrel::bench;

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kLargeFileBytes = 1024 * kMiB;
constexpr int kSmallFileCount = 10'000;
constexpr qint64 kSmallFileBytes = 4 * 1024;
constexpr qint64 kHashBufferBytes = 256 * kMiB;
constexpr qint64 kHashChunkBytes = 1 * kMiB;
constexpr int kStartLimitMs = 30'000;
constexpr int kProcessLimitMs = 5 * 60 * 1000;

QString protocolName(bool https)
{
    return https ? QStringLiteral("https") : QStringLiteral("http");
}

bool writeFile(const QString &path, const QByteArray &piece, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    for (qint64 written = 0; written < bytes; written += piece.size()) {
        if (file.write(piece.left(std::min<qint64>(piece.size(), bytes - written))) < 0) {
            return false;
        }
    }
    return true;
}

// The send sources: "large.bin" and the folder "small" with the 4 KiB files.
bool makeSources(const QDir &root)
{
    QByteArray piece(kMiB, Qt::Uninitialized);
    for (qint64 i = 0; i < piece.size(); ++i) {
        piece[i] = static_cast<char>((i * 31 + i / 4093) & 0xff);
    }
    if (!writeFile(root.filePath(QStringLiteral("large.bin")), piece, kLargeFileBytes) ||
        !root.mkpath(QStringLiteral("small"))) {
        return false;
    }
    for (int i = 0; i < kSmallFileCount; ++i) {
        const QString name = QStringLiteral("small/f%1.bin").arg(i, 5, 10, QLatin1Char('0'));
        if (!writeFile(root.filePath(name), piece.mid(i % 1024, kSmallFileBytes), kSmallFileBytes)) {
            return false;
        }
    }
    return true;
}

// Single-core SHA-256 as OpenSSL measures it on 1 MiB blocks, in GB/s.
std::optional<double> opensslSha256Rate()
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("speed"), QStringLiteral("-mr"), QStringLiteral("-seconds"), QStringLiteral("2"),
                   QStringLiteral("-bytes"), QString::number(kMiB), QStringLiteral("-evp"), QStringLiteral("sha256")});
    if (!openssl.waitForFinished(kStartLimitMs) || openssl.exitCode() != 0) {
        return std::nullopt;
    }
    // "+F:<n>:sha256:<bytes per second>"
    for (const QByteArray &line : openssl.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(':');
        if (fields.size() == 4 && fields[0] == "+F") {
            return fields[3].toDouble() / 1e9;
        }
    }
    return std::nullopt;
}

// Our hasher over a memory buffer, in GB/s.
double streamingSha256Rate()
{
    const QByteArray chunk(kHashChunkBytes, 'x');
    QElapsedTimer clock;
    clock.start();
    tembrel::StreamingSha256 hasher;
    for (qint64 fed = 0; fed < kHashBufferBytes; fed += kHashChunkBytes) {
        hasher.add(chunk);
    }
    hasher.finalizeHex();
    return gbPerSecond(kHashBufferBytes, static_cast<double>(clock.nsecsElapsed()) / 1e9);
}

struct Arrived
{
    int files = 0;
    qint64 bytes = 0;
};

Arrived arrivedIn(const QString &directory)
{
    Arrived arrived;
    QDirIterator it(directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++arrived.files;
        arrived.bytes += it.fileInfo().size();
    }
    return arrived;
}

struct RunResult
{
    double seconds = 0;
    double setupSeconds = 0;
    double senderCpuSeconds = -1;
    double receiverCpuSeconds = -1;
    qint64 senderPeakKib = -1;
    qint64 receiverPeakKib = -1;
};

std::optional<RunResult> runOnce(bool https, const QString &receiveDir, const QString &settingsPath,
                                 const QString &logPath, const QString &source)
{
    const QString self = QCoreApplication::applicationFilePath();
    QProcess receiver;
    const QByteArray port = startReceiverProcess(
        receiver, self, {QStringLiteral("receive"), receiveDir, settingsPath, protocolName(https)}, logPath);
    if (port.isEmpty()) {
        return std::nullopt;
    }

    QProcess sender;
    sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sender.start(self, {QStringLiteral("send"), QString::fromLatin1(port), protocolName(https), source});
    const bool finished = sender.waitForFinished(kProcessLimitMs);
    RunResult result;
    result.receiverPeakKib = peakRssKib(receiver.processId());
    result.receiverCpuSeconds = cpuSeconds(receiver.processId());
    receiver.kill();
    receiver.waitForFinished();
    if (!finished || sender.exitStatus() != QProcess::NormalExit || sender.exitCode() != 0) {
        sender.kill();
        sender.waitForFinished();
        return std::nullopt;
    }
    for (const QByteArray &line : sender.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2 && parts[0] == "seconds") {
            result.seconds = parts[1].toDouble();
        } else if (parts.size() == 2 && parts[0] == "cpu_seconds") {
            result.senderCpuSeconds = parts[1].toDouble();
        } else if (parts.size() == 2 && parts[0] == "setup_seconds") {
            result.setupSeconds = parts[1].toDouble();
        } else if (parts.size() == 2 && parts[0] == "peak_rss_kib") {
            result.senderPeakKib = parts[1].toLongLong();
        }
    }
    return result.seconds > 0 ? std::optional(result) : std::nullopt;
}

struct Case
{
    QString name;
    QString source;
    Arrived expected;
};

// One send after the settle step into a fresh receive folder; checks that everything arrived, prints its figures
// and answers its MB/s.
std::optional<double> measure(const Case &sendCase, bool https, const QDir &root)
{
    const QString name = QStringLiteral("e2e_%1_%2").arg(sendCase.name, protocolName(https));
    const auto [receiveDir, settingsPath] = freshReceiverFolders(root);
    const auto run =
        runOnce(https, receiveDir, settingsPath, root.filePath(name + QStringLiteral(".log")), sendCase.source);
    const Arrived arrived = arrivedIn(receiveDir);
    QDir(receiveDir).removeRecursively();
    if (!run || arrived.files != sendCase.expected.files || arrived.bytes != sendCase.expected.bytes) {
        std::fprintf(stderr, "%s failed: %d files, %lld bytes arrived\n", qPrintable(name), arrived.files,
                     static_cast<long long>(arrived.bytes));
        return std::nullopt;
    }
    const double mbPerSecond = static_cast<double>(arrived.bytes) / run->seconds / 1e6;
    printFigure(name + QStringLiteral("_throughput"), mbPerSecond, "MB/s");
    if (arrived.files > 1) {
        printFigure(name + QStringLiteral("_files_per_second"), arrived.files / run->seconds, "files/s");
    }
    printFigure(name + QStringLiteral("_seconds"), run->seconds, "s");
    printFigure(name + QStringLiteral("_setup_seconds"), run->setupSeconds, "s");
    printFigure(name + QStringLiteral("_upload_throughput"),
                static_cast<double>(arrived.bytes) / (run->seconds - run->setupSeconds) / 1e6, "MB/s");
    // CPU seconds per wall second: near 1 for a side whose single event-loop thread is the limit.
    printFigure(name + QStringLiteral("_sender_cpu_load"), run->senderCpuSeconds / run->seconds, "cores");
    printFigure(name + QStringLiteral("_receiver_cpu_load"), run->receiverCpuSeconds / run->seconds, "cores");
    printFigure(name + QStringLiteral("_sender_peak_rss"), run->senderPeakKib / 1024.0, "MiB");
    printFigure(name + QStringLiteral("_receiver_peak_rss"), run->receiverPeakKib / 1024.0, "MiB");
    return mbPerSecond;
}

// MB/s of the plain 1 GiB write into a receive folder after the settle step.
std::optional<double> writeCeiling(const QDir &root, const QString &name)
{
    const QString receiveDir = root.filePath(QStringLiteral("received"));
    QDir().mkpath(receiveDir);
    settle();
    const std::optional<double> rate = fileWriteRate(receiveDir, kLargeFileBytes);
    QDir(receiveDir).removeRecursively();
    if (!rate) {
        std::fprintf(stderr, "%s failed\n", qPrintable(name));
        return std::nullopt;
    }
    printFigure(name, *rate * 1e3, "MB/s");
    return *rate * 1e3;
}

int runAll()
{
    const QString base = qEnvironmentVariable("TEMBREL_BENCH_DIR", QDir::currentPath());
    QTemporaryDir directory(base + QStringLiteral("/tembrel-e2e-XXXXXX"));
    if (!directory.isValid() || !makeSources(QDir(directory.path()))) {
        std::fprintf(stderr, "cannot make the send data in %s\n", qPrintable(base));
        return 1;
    }
    const QDir root(directory.path());
    int failures = 0;

    if (const auto rate = opensslSha256Rate()) {
        printFigure(QStringLiteral("ceiling_sha256_openssl"), *rate * 1e3, "MB/s");
    } else {
        std::fprintf(stderr, "openssl speed failed\n");
        ++failures;
    }
    const double hashCeiling = streamingSha256Rate() * 1e3;
    printFigure(QStringLiteral("ceiling_sha256_streaming"), hashCeiling, "MB/s");

    const std::optional<double> ceilingBefore = writeCeiling(root, QStringLiteral("ceiling_file_write_before"));
    const QList<Case> cases{
        {QStringLiteral("1gib"), root.filePath(QStringLiteral("large.bin")), {1, kLargeFileBytes}},
        {QStringLiteral("10k_4kib"),
         root.filePath(QStringLiteral("small")),
         {kSmallFileCount, kSmallFileCount * kSmallFileBytes}},
    };
    std::optional<double> largeRate[2];
    for (const bool https : {false, true}) {
        for (const Case &sendCase : cases) {
            const std::optional<double> rate = measure(sendCase, https, root);
            failures += rate ? 0 : 1;
            if (sendCase.expected.files == 1) {
                largeRate[https ? 1 : 0] = rate;
            }
        }
    }
    const std::optional<double> ceilingAfter = writeCeiling(root, QStringLiteral("ceiling_file_write_after"));
    if (!ceilingBefore || !ceilingAfter) {
        return 1;
    }
    const double ceiling = (*ceilingBefore + *ceilingAfter) / 2;
    // Both sides hash every byte on one core each, so where the disk writes faster than that, the hash binds.
    const double binding = std::min(ceiling, hashCeiling);
    printFigure(QStringLiteral("ceiling_binding"), binding, "MB/s");
    for (const bool https : {false, true}) {
        if (const auto rate = largeRate[https ? 1 : 0]) {
            printFigure(QStringLiteral("e2e_1gib_%1_vs_file_write").arg(protocolName(https)), *rate / ceiling, "x");
            printFigure(QStringLiteral("e2e_1gib_%1_vs_binding_ceiling").arg(protocolName(https)), *rate / binding,
                        "x");
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    tembrel::tuneAllocatorForStreaming();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QStringLiteral("receive")) {
        return runReceiver(args[2], args[3], args[4] == QStringLiteral("https"));
    }
    if (args.size() == 5 && args[1] == QStringLiteral("send")) {
        return runSender(args[2].toInt(), args[3] == QStringLiteral("https"), args[4]);
    }
    if (args.size() == 1) {
        return runAll();
    }
    std::fprintf(stderr, "usage: %s [receive <dir> <settings> <http|https>] [send <port> <http|https> <path>]\n",
                 argv[0]);
    return 2;
}
