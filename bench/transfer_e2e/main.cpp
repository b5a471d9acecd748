// End-to-end transfer figures: our transfer client sending to our receive server on loopback, (a) one 1 GiB file,
// (b) 10,000 files of 4 KiB and (c) 16 files of 64 MiB at a parallel limit of 16, over HTTP and HTTPS. Sender and
// receiver run in processes of their own so that each side's peak memory is its own. Beside them, in the same run,
// the ceilings: single-core SHA-256 speed and a plain 1 GiB file write into a receive folder after the same settle
// step (sync and a pause), taken before and after the sends because the shared disk drifts; the lower of the hash
// and the write is the binding one.
//
// The yardstick: when TEMBREL_BENCH_NGINX_HTTP, TEMBREL_BENCH_NGINX_HTTPS (base URLs of a server that stores PUT
// bodies) and TEMBREL_BENCH_NGINX_ROOT (where it stores them) are set, as scripts/bench.sh does, every 1 GiB send
// is followed by a curl PUT of the same file after the same settle step, and the ratio of the medians is printed.
// TEMBREL_BENCH_ROUNDS (default 3) sets how many rounds of each send run; every figure is that of the median round
// (a single send of many small files varies by a fifth from one run to the next).
//
//   bench_transfer_e2e                                  runs everything and prints "name: value unit" lines
//   bench_transfer_e2e receive <dir> <settings> <http|https>   (internal roles)
//   bench_transfer_e2e send <port> <http|https> <path> [<parallel limit>]

#include "bench/support/ceilings.h"
#include "bench/support/cpu_time.h"
#include "bench/support/peak_rss.h"
#include "bench/support/send_data.h"
#include "bench/transfer_e2e/e2e_receiver.h"
#include "bench/transfer_e2e/e2e_sender.h"
#include "core/services/transfer/files/streaming_sha256.h"
#include "core/services/transfer/service/transfer_preferences.h"
#include "platform/memory/allocator_tuning.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using namespace tembrel::bench;

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kLargeFileBytes = 1024 * kMiB;
constexpr int kSmallFileCount = 10'000;
constexpr qint64 kSmallFileBytes = 4 * 1024;
constexpr int kParallelFileCount = 16;
constexpr qint64 kParallelFileBytes = 64 * kMiB;
constexpr int kParallelLimit = 16;
constexpr int kDefaultRounds = 3;
constexpr qint64 kHashBufferBytes = 256 * kMiB;
constexpr qint64 kHashChunkBytes = 1 * kMiB;
constexpr int kStartLimitMs = 30'000;
constexpr int kProcessLimitMs = 5 * 60 * 1000;

QString protocolName(bool https)
{
    return https ? QStringLiteral("https") : QStringLiteral("http");
}

// The send sources: "large.bin", the folder "small" with the 4 KiB files and the folder "parallel" with the 64 MiB
// files.
bool makeSources(const QDir &root)
{
    const QByteArray piece = sendPattern();
    if (!writeFilledFile(root.filePath(QStringLiteral("large.bin")), piece, kLargeFileBytes) ||
        !root.mkpath(QStringLiteral("small")) || !root.mkpath(QStringLiteral("parallel"))) {
        return false;
    }
    for (int i = 0; i < kSmallFileCount; ++i) {
        const QString name = QStringLiteral("small/f%1.bin").arg(i, 5, 10, QLatin1Char('0'));
        if (!writeFilledFile(root.filePath(name), piece.mid(i % 1024, kSmallFileBytes), kSmallFileBytes)) {
            return false;
        }
    }
    for (int i = 0; i < kParallelFileCount; ++i) {
        const QString name = QStringLiteral("parallel/p%1.bin").arg(i, 2, 10, QLatin1Char('0'));
        if (!writeFilledFile(root.filePath(name), piece.mid(i).append(piece.left(i)), kParallelFileBytes)) {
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
    qint64 senderBufferPeakKib = -1;
};

std::optional<RunResult> runOnce(bool https, const QString &receiveDir, const QString &settingsPath,
                                 const QString &logPath, const QString &source, int parallelLimit)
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
    sender.start(self, {QStringLiteral("send"), QString::fromLatin1(port), protocolName(https), source,
                        QString::number(parallelLimit)});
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
        } else if (parts.size() == 2 && parts[0] == "buffer_peak_kib") {
            result.senderBufferPeakKib = parts[1].toLongLong();
        }
    }
    return result.seconds > 0 ? std::optional(result) : std::nullopt;
}

struct Case
{
    QString name;
    QString source;
    Arrived expected;
    int parallelLimit = tembrel::TransferPreferences{}.concurrentLimit;
};

struct Measured
{
    RunResult run;
    Arrived arrived;
    double mbPerSecond = 0;
};

QString caseName(const Case &sendCase, bool https)
{
    return QStringLiteral("e2e_%1_%2").arg(sendCase.name, protocolName(https));
}

// One send after the settle step into a fresh receive folder; checks that everything arrived.
std::optional<Measured> sendOnce(const Case &sendCase, bool https, const QDir &root)
{
    const QString name = caseName(sendCase, https);
    const auto [receiveDir, settingsPath] = freshReceiverFolders(root);
    const auto run = runOnce(https, receiveDir, settingsPath, root.filePath(name + QStringLiteral(".log")),
                             sendCase.source, sendCase.parallelLimit);
    const Arrived arrived = arrivedIn(receiveDir);
    QDir(receiveDir).removeRecursively();
    if (!run || arrived.files != sendCase.expected.files || arrived.bytes != sendCase.expected.bytes) {
        std::fprintf(stderr, "%s failed: %d files, %lld bytes arrived\n", qPrintable(name), arrived.files,
                     static_cast<long long>(arrived.bytes));
        return std::nullopt;
    }
    return Measured{*run, arrived, static_cast<double>(arrived.bytes) / run->seconds / 1e6};
}

void printMeasured(const QString &name, const Measured &measured)
{
    const RunResult &run = measured.run;
    printFigure(name + QStringLiteral("_throughput"), measured.mbPerSecond, "MB/s");
    if (measured.arrived.files > 1) {
        printFigure(name + QStringLiteral("_files_per_second"), measured.arrived.files / run.seconds, "files/s");
    }
    printFigure(name + QStringLiteral("_seconds"), run.seconds, "s");
    printFigure(name + QStringLiteral("_setup_seconds"), run.setupSeconds, "s");
    printFigure(name + QStringLiteral("_upload_throughput"),
                static_cast<double>(measured.arrived.bytes) / (run.seconds - run.setupSeconds) / 1e6, "MB/s");
    // CPU seconds per wall second: near 1 for a side whose single event-loop thread is the limit.
    printFigure(name + QStringLiteral("_sender_cpu_load"), run.senderCpuSeconds / run.seconds, "cores");
    printFigure(name + QStringLiteral("_receiver_cpu_load"), run.receiverCpuSeconds / run.seconds, "cores");
    // CPU seconds per GiB moved: steadier than the wall time on a busy machine.
    const double gib = static_cast<double>(measured.arrived.bytes) / (1024.0 * kMiB);
    printFigure(name + QStringLiteral("_sender_cpu_per_gib"), run.senderCpuSeconds / gib, "s");
    printFigure(name + QStringLiteral("_receiver_cpu_per_gib"), run.receiverCpuSeconds / gib, "s");
    printFigure(name + QStringLiteral("_sender_peak_rss"), run.senderPeakKib / 1024.0, "MiB");
    printFigure(name + QStringLiteral("_receiver_peak_rss"), run.receiverPeakKib / 1024.0, "MiB");
    printFigure(name + QStringLiteral("_sender_buffer_peak"), run.senderBufferPeakKib / 1024.0, "MiB");
}

// A server that stores PUT bodies, to compare with: its base URLs and where the bodies land.
struct Yardstick
{
    QString httpUrl;
    QString httpsUrl;
    QString root;

    static std::optional<Yardstick> fromEnvironment()
    {
        Yardstick yardstick{qEnvironmentVariable("TEMBREL_BENCH_NGINX_HTTP"),
                            qEnvironmentVariable("TEMBREL_BENCH_NGINX_HTTPS"),
                            qEnvironmentVariable("TEMBREL_BENCH_NGINX_ROOT")};
        if (yardstick.httpUrl.isEmpty() || yardstick.httpsUrl.isEmpty() || yardstick.root.isEmpty()) {
            return std::nullopt;
        }
        return yardstick;
    }
};

// MB/s of a curl PUT of `source` to the yardstick after the settle step; the stored file is checked and removed.
std::optional<double> putRate(const Yardstick &yardstick, bool https, const QString &source)
{
    const QString stored = QDir(yardstick.root).filePath(QStringLiteral("put.bin"));
    QFile::remove(stored);
    settle();
    QProcess curl;
    curl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("-sS"),
                          QStringLiteral("--fail"),
                          QStringLiteral("--http1.1"),
                          QStringLiteral("-T"),
                          source,
                          QStringLiteral("-o"),
                          QStringLiteral("/dev/null"),
                          QStringLiteral("-w"),
                          QStringLiteral("%{time_total}")};
    if (https) {
        arguments << QStringLiteral("-k"); // its certificate is made for the run
    }
    arguments << (https ? yardstick.httpsUrl : yardstick.httpUrl) + QStringLiteral("/put.bin");
    curl.start(QStringLiteral("curl"), arguments);
    const bool finished = curl.waitForFinished(kProcessLimitMs);
    const double seconds = curl.readAllStandardOutput().trimmed().toDouble();
    const qint64 bytes = QFileInfo(stored).size();
    QFile::remove(stored);
    if (!finished || curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0 || seconds <= 0 ||
        bytes != QFileInfo(source).size()) {
        std::fprintf(stderr, "PUT to the %s yardstick failed\n", qPrintable(protocolName(https)));
        return std::nullopt;
    }
    return static_cast<double>(bytes) / seconds / 1e6;
}

template <typename T, typename Key> T median(std::vector<T> values, Key key)
{
    std::sort(values.begin(), values.end(), [&](const T &a, const T &b) { return key(a) < key(b); });
    return values[values.size() / 2];
}

// The send's figures, of its median round when it runs several, and its median MB/s; with a yardstick each round
// is followed by a PUT of the same source, whose median and the ratio are printed too.
std::optional<double> measure(const Case &sendCase, bool https, const QDir &root, int rounds,
                              const std::optional<Yardstick> &yardstick)
{
    const QString name = caseName(sendCase, https);
    std::vector<Measured> sends;
    std::vector<double> puts;
    for (int round = 0; round < rounds; ++round) {
        if (const auto measured = sendOnce(sendCase, https, root)) {
            sends.push_back(*measured);
        }
        if (yardstick) {
            if (const auto rate = putRate(*yardstick, https, sendCase.source)) {
                puts.push_back(*rate);
            }
        }
    }
    if (sends.size() != static_cast<size_t>(rounds)) {
        return std::nullopt;
    }
    const Measured middle = median(sends, [](const Measured &m) { return m.mbPerSecond; });
    printMeasured(name, middle);
    if (yardstick && puts.size() == static_cast<size_t>(rounds)) {
        const double put = median(puts, [](double rate) { return rate; });
        printFigure(QStringLiteral("nginx_%1_%2_put_throughput").arg(sendCase.name, protocolName(https)), put, "MB/s");
        printFigure(name + QStringLiteral("_vs_nginx_put"), middle.mbPerSecond / put, "x");
    } else if (yardstick) {
        return std::nullopt;
    }
    return middle.mbPerSecond;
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
    const std::optional<Yardstick> yardstick = Yardstick::fromEnvironment();
    if (!yardstick) {
        std::fprintf(stderr, "no PUT yardstick given (TEMBREL_BENCH_NGINX_*): the nginx ratios are left out\n");
    }
    const int rounds = qEnvironmentVariableIsSet("TEMBREL_BENCH_ROUNDS")
                           ? std::max(1, qEnvironmentVariableIntValue("TEMBREL_BENCH_ROUNDS"))
                           : kDefaultRounds;
    const Case large{QStringLiteral("1gib"), root.filePath(QStringLiteral("large.bin")), {1, kLargeFileBytes}};
    const QList<Case> others{
        {QStringLiteral("10k_4kib"),
         root.filePath(QStringLiteral("small")),
         {kSmallFileCount, kSmallFileCount * kSmallFileBytes}},
        {QStringLiteral("16x64mib"),
         root.filePath(QStringLiteral("parallel")),
         {kParallelFileCount, kParallelFileCount * kParallelFileBytes},
         kParallelLimit},
    };
    std::optional<double> largeRate[2];
    for (const bool https : {false, true}) {
        largeRate[https ? 1 : 0] = measure(large, https, root, rounds, yardstick);
        failures += largeRate[https ? 1 : 0] ? 0 : 1;
        for (const Case &sendCase : others) {
            failures += measure(sendCase, https, root, rounds, std::nullopt) ? 0 : 1;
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
    if ((args.size() == 5 || args.size() == 6) && args[1] == QStringLiteral("send")) {
        const int parallelLimit = args.size() == 6 ? args[5].toInt() : tembrel::TransferPreferences{}.concurrentLimit;
        return runSender(args[2].toInt(), args[3] == QStringLiteral("https"), args[4], QStringLiteral("127.0.0.1"),
                         parallelLimit);
    }
    if (args.size() == 1) {
        return runAll();
    }
    std::fprintf(stderr,
                 "usage: %s [receive <dir> <settings> <http|https>] [send <port> <http|https> <path> [<limit>]]\n",
                 argv[0]);
    return 2;
}
