// Figures for one rebuild of the transfer queue while a 10,000-file receive and a full history are listed; a
// refresh tick must cost well under a frame.
#include "core/engine/queue/queue_notifier.h"
#include "platform/settings/settings_store.h"
#include "tests/app/core/engine/queue/fake_queue_engine.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace tembrel;

constexpr int kFiles = 10'000;
constexpr int kHistory = 10;
constexpr int kRounds = 200;

std::shared_ptr<ReceiveSession> bigSession()
{
    OrderedMap<IncomingFile> files;
    files.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i) {
        IncomingFile file;
        file.file.id = QString::number(i);
        file.file.fileName = QStringLiteral("photo_%1.jpg").arg(i);
        file.file.size = 3'000'000 + i;
        // Three folders with subfolders, their files together as a folder walk lists them, then loose files.
        if (i < kFiles * 9 / 10)
            file.file.relativePath =
                QStringLiteral("trip %1/day %2/").arg(i / 3000).arg(i / 100 % 30) + file.file.fileName;
        file.received = i % 3 == 0 ? file.file.size : file.file.size / 2;
        const QString id = file.file.id;
        files.insert(id, std::move(file));
    }
    SenderInfo sender;
    sender.alias = QStringLiteral("Sala");
    sender.fingerprint = QStringLiteral("0123456789abcdef0123456789abcdef");
    sender.deviceType = TemDeviceType::desktop;
    return std::make_shared<ReceiveSession>(QStringLiteral("big"), sender, std::move(files),
                                            QStringLiteral("/tmp/received"));
}

QList<TransferHistoryEntry> history()
{
    QList<TransferHistoryEntry> entries;
    for (int i = 0; i < kHistory; ++i) {
        TransferHistoryEntry entry;
        entry.sessionId = QStringLiteral("h%1").arg(i);
        entry.finishedAt = Timestamp::now();
        entry.senderAlias = QStringLiteral("Portátil");
        entry.fileNames = {QStringLiteral("docs/a.pdf"), QStringLiteral("docs/b.pdf"), QStringLiteral("c.txt")};
        entry.totalBytes = 123'456;
        entries.append(entry);
    }
    return entries;
}

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Wall and CPU time of each of kRounds rebuilds, each sorted: the machine may be busy with other work, and CPU
// time shows what the rebuild itself costs.
struct Times
{
    std::vector<double> wall;
    std::vector<double> cpu;
};

Times rebuildTimes(test::FakeQueueClock &clock)
{
    Times times;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMilliseconds();
        clock.tick();
        times.cpu.push_back(threadCpuMilliseconds() - cpuStart);
        times.wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.wall.begin(), times.wall.end());
    std::sort(times.cpu.begin(), times.cpu.end());
    return times;
}

void report(const char *name, const Times &times)
{
    std::printf("%s_median: %.2f ms\n", name, times.wall[times.wall.size() / 2]);
    std::printf("%s_p95: %.2f ms\n", name, times.wall[times.wall.size() * 95 / 100]);
    std::printf("%s_cpu_median: %.2f ms\n", name, times.cpu[times.cpu.size() / 2]);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    auto store = std::make_shared<SettingsStore>(folder.filePath(QStringLiteral("settings.json")));

    test::FakeQueueEngine engine;
    engine.sessions = {bigSession()};
    engine.history = history();
    test::FakeQueueClock clock;
    QueueNotifier queue(engine.sources(), std::make_shared<RefreshIntervalNotifier>(store), clock.clock());

    // Mid-transfer: the finished files and four files in flight have reported their speeds.
    for (int i = 0; i < kFiles; ++i)
        if (i % 3 == 0 || i % 2500 == 1)
            engine.progress.add(TransferProgress{QString::number(i), 0, 0, 1'000'000.0 + i});
    QCoreApplication::processEvents();
    report("queue_rebuild_10k_files", rebuildTimes(clock));

    // The worst case: every unfinished file has a speed of its own to look up.
    for (int i = 0; i < kFiles; ++i)
        engine.progress.add(TransferProgress{QString::number(i), 0, 0, 1'000'000.0 + i});
    QCoreApplication::processEvents();
    report("queue_rebuild_10k_files_all_reporting", rebuildTimes(clock));

    if (queue.state().rows.size() != 1 + kHistory || queue.state().rows.front().fileCount != kFiles)
        return 1;
    return 0;
}
