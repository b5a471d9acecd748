/*
 * Performs one timed send and reports it as "name value" lines on stdout. runSender owns the
 * client and the event loop; its task awaits send(), then the client's close(), then quits the
 * loop. send() expands the path into a file list, times sendFiles and notes when the first
 * progress arrives. Figures are printed only after a completed send, while a failure goes to
 * stderr and gives exit code 1.
 */
#include "bench/transfer_e2e/e2e_sender.h"

#include "bench/support/cpu_time.h"
#include "bench/support/peak_rss.h"
#include "core/services/transfer/send/file_collector.h"
#include "core/services/transfer/send/transfer_client.h"
#include "platform/errors/error_text.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace tembrel::bench {

namespace {

SenderInfo self(bool https)
{
    SenderInfo info;
    info.alias = QStringLiteral("Bench sender");
    info.deviceType = TemDeviceType::desktop;
    info.fingerprint = QStringLiteral("bench-sender");
    info.port = 54317;
    info.protocol = https ? QStringLiteral("https") : QStringLiteral("http");
    return info;
}

DiscoveredDevice target(const QString &host, int port, bool https)
{
    DiscoveredDevice device;
    device.alias = QStringLiteral("Bench receiver");
    device.ip = host;
    device.port = port;
    device.protocol = https ? QStringLiteral("https") : QStringLiteral("http");
    return device;
}

// The strings are taken by value so that the coroutine keeps its own copies while suspended;
// `client` is a bare pointer and must outlive the task.
QCoro::Task<int> send(TransferClient *client, QString host, int port, bool https, QString path, int parallelLimit)
{
    // Arguments are built before each co_await: GCC 12 mishandles temporaries inside one.
    QStringList paths{path};
    const CollectResult list = co_await FileCollector::expandPaths(std::move(paths));
    QElapsedTimer clock;
    // Started after the path is expanded, so walking a folder of many files is not counted.
    clock.start();
    // The first upload progress ends the set-up: reachability check, pre-hash, prepare-upload.
    qint64 setupNs = -1;
    QObject context;
    const Subscription firstProgress = client->progress().subscribe(&context, [&](const TransferSendProgress &) {
        // Progress at 40 ms and again at 90 ms leaves 40 ms, as only the first finds the -1.
        if (setupNs < 0) {
            setupNs = clock.nsecsElapsed();
        }
    });
    try {
        auto sending = client->sendFiles(list.files, target(host, port, https), false, parallelLimit, std::nullopt,
                                         PinPrompt{}, self(https));
        co_await std::move(sending);
    } catch (...) {
        std::fprintf(stderr, "send failed: %s\n", qPrintable(errorText(std::current_exception())));
        co_return 1;
    }
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    // CPU time and peak memory cover the process since its start, unlike `seconds`. The parent
    // splits each line at its single space, so names must not contain one.
    std::printf("seconds %.6f\nsetup_seconds %.6f\ncpu_seconds %.3f\npeak_rss_kib %lld\nbuffer_peak_kib %lld\n",
                seconds, static_cast<double>(setupNs) / 1e9, cpuSeconds(), static_cast<long long>(peakRssKib()),
                static_cast<long long>(client->peakSendBufferBytes() / 1024));
    co_return 0;
}

} // namespace

int runSender(int port, bool https, const QString &path, const QString &host, int parallelLimit)
{
    TransferClient client;
    // Stays 1 unless send() delivers a result, so a loop that ends early counts as a failure.
    int code = 1;
    auto task = [&]() -> QCoro::Task<> {
        code = co_await send(&client, host, port, https, path, parallelLimit);
        // Closing has to finish before quit(), since the loop that would resume this coroutine
        // stops there.
        co_await client.close();
        QCoreApplication::quit();
    };
    QTimer::singleShot(0, qApp, [&] { task(); });
    QCoreApplication::exec();
    return code;
}

} // namespace tembrel::bench
