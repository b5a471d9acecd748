// Loopback upload throughput of the HTTP layers, plain and TLS: a 1 GiB streamed upload from the client to a
// server that (a) drops the body or (b) writes it to a file. (b) is set against the speed of writing 1 GiB of
// zeros into the same folder, measured in the same run after the same settle step (sync and a pause). Server and client
// run in processes of their own so that each side's peak memory is its own.
//
//   bench_http_throughput                      runs everything and prints "name: value unit" lines
//   bench_http_throughput serve <cert> <key> <dir>   (internal roles; "-" for none)
//   bench_http_throughput send <url> <bytes>

#include "bench/http_throughput/upload_sender.h"
#include "bench/http_throughput/upload_sink.h"
#include "bench/support/ceilings.h"
#include "bench/support/peak_rss.h"
#include "platform/memory/allocator_tuning.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

namespace {

using namespace tembrel::bench;

constexpr qint64 kUploadBytes = qint64(1) << 30;
constexpr int kProcessLimitMs = 10 * 60 * 1000;

QString argOrEmpty(const QString &value)
{
    return value == QStringLiteral("-") ? QString() : value;
}

struct Identity
{
    QString certificate;
    QString key;
};

std::optional<Identity> makeIdentity(const QString &directory)
{
    Identity identity{directory + QStringLiteral("/cert.pem"), directory + QStringLiteral("/key.pem")};
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=bench"), QStringLiteral("-keyout"), identity.key,
                   QStringLiteral("-out"), identity.certificate});
    const bool made =
        openssl.waitForFinished() && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
    return made ? std::optional(identity) : std::nullopt;
}

struct RunResult
{
    double seconds = 0;
    qint64 clientPeakKib = -1;
    qint64 serverPeakKib = -1;
};

std::optional<RunResult> runOnce(const std::optional<Identity> &tls, const QString &fileDirectory)
{
    const QString self = QCoreApplication::applicationFilePath();
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(self,
                 {QStringLiteral("serve"), tls ? tls->certificate : QStringLiteral("-"),
                  tls ? tls->key : QStringLiteral("-"), fileDirectory.isEmpty() ? QStringLiteral("-") : fileDirectory});
    if (!server.waitForReadyRead(10000)) {
        return std::nullopt;
    }
    const QByteArray portLine = server.readLine().trimmed();
    const QString scheme = tls ? QStringLiteral("https") : QStringLiteral("http");
    const QString url = QStringLiteral("%1://127.0.0.1:%2/upload").arg(scheme, QString::fromLatin1(portLine.mid(5)));

    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(self, {QStringLiteral("send"), url, QString::number(kUploadBytes)});
    const bool finished = client.waitForFinished(kProcessLimitMs);
    RunResult result;
    result.serverPeakKib = peakRssKib(server.processId());
    server.kill();
    server.waitForFinished();
    if (!finished || client.exitCode() != 0) {
        return std::nullopt;
    }
    for (const QByteArray &line : client.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2 && parts[0] == "seconds") {
            result.seconds = parts[1].toDouble();
        } else if (parts.size() == 2 && parts[0] == "peak_rss_kib") {
            result.clientPeakKib = parts[1].toLongLong();
        }
    }
    return result.seconds > 0 ? std::optional(result) : std::nullopt;
}

// One upload run and its figures. With a file folder, the disk is shared with whatever else runs and its speed
// drifts, so the ceiling is taken right before and right after the run and the run is set against their mean.
bool measure(const QString &name, const std::optional<Identity> &tls, const QString &fileDirectory)
{
    const bool toFile = !fileDirectory.isEmpty();
    std::optional<double> ceilingBefore;
    if (toFile) {
        settle();
        ceilingBefore = fileWriteRate(fileDirectory, kUploadBytes);
        settle();
    }
    const auto run = runOnce(tls, fileDirectory);
    if (!run) {
        return false;
    }
    const double rate = gbPerSecond(kUploadBytes, run->seconds);
    printFigure(name + QStringLiteral("_throughput"), rate, "GB/s");
    if (toFile) {
        settle();
        const std::optional<double> ceilingAfter = fileWriteRate(fileDirectory, kUploadBytes);
        if (!ceilingBefore || !ceilingAfter) {
            return false;
        }
        printFigure(name + QStringLiteral("_ceiling_before"), *ceilingBefore, "GB/s");
        printFigure(name + QStringLiteral("_ceiling_after"), *ceilingAfter, "GB/s");
        printFigure(name + QStringLiteral("_vs_ceiling"), rate / ((*ceilingBefore + *ceilingAfter) / 2), "x");
    }
    printFigure(name + QStringLiteral("_server_peak_rss"), run->serverPeakKib / 1024.0, "MiB");
    printFigure(name + QStringLiteral("_client_peak_rss"), run->clientPeakKib / 1024.0, "MiB");
    return true;
}

int runAll()
{
    const QString base = qEnvironmentVariable("TEMBREL_BENCH_DIR", QDir::currentPath());
    QTemporaryDir directory(base + QStringLiteral("/tembrel-bench-XXXXXX"));
    if (!directory.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(base));
        return 1;
    }
    const std::optional<Identity> identity = makeIdentity(directory.path());
    if (!identity) {
        std::fprintf(stderr, "cannot make a TLS certificate\n");
        return 1;
    }
    int failures = 0;
    for (const bool tls : {false, true}) {
        for (const bool toFile : {false, true}) {
            const QString name = QStringLiteral("http_upload_1gib_%1_%2")
                                     .arg(tls ? QStringLiteral("tls") : QStringLiteral("plain"),
                                          toFile ? QStringLiteral("file") : QStringLiteral("discard"));
            if (!measure(name, tls ? identity : std::nullopt, toFile ? directory.path() : QString())) {
                std::fprintf(stderr, "%s failed\n", qPrintable(name));
                ++failures;
            }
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
    if (args.size() == 5 && args[1] == QStringLiteral("serve")) {
        return serveSink({argOrEmpty(args[2]), argOrEmpty(args[3]), argOrEmpty(args[4])});
    }
    if (args.size() == 4 && args[1] == QStringLiteral("send")) {
        return sendUpload(QUrl(args[2]), args[3].toLongLong());
    }
    if (args.size() == 1) {
        return runAll();
    }
    std::fprintf(stderr, "usage: %s [serve <cert|-> <key|-> <dir|->] [send <url> <bytes>]\n", argv[0]);
    return 2;
}
