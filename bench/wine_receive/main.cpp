// 1 GiB received by the Windows program under Wine, against the same receive by our Linux receive server, in the
// same run: our transfer client sends the file from one namespace of a lab to a receiver in the other, over the
// lab's link, TEMBREL_BENCH_ROUNDS times (default 3) to each; the figures are the medians.
//
// The Windows program is that of the Windows folder of scripts/build-windows.sh (TEMBREL_WINDOWS_LAYOUT, default
// build/windows/Tembrel); it runs in a Wine prefix of its own on the X screen in DISPLAY (scripts/bench.sh gives
// it one), with consent off, so that it takes the file as our Linux receiver does. Without that folder, Wine, a
// screen or the rights to make namespaces it prints why on standard error and no figure.
//
//   bench_wine_receive                                  runs everything and prints "name: value unit" lines
//   bench_wine_receive receive <dir> <settings>         (internal roles)
//   bench_wine_receive send <host> <port> <path>

#include "bench/support/ceilings.h"
#include "bench/support/send_data.h"
#include "bench/transfer_e2e/e2e_receiver.h"
#include "bench/transfer_e2e/e2e_sender.h"
#include "core/services/discovery/records/protocol.h"
#include "platform/memory/allocator_tuning.h"
#include "tests/support/netns/netns_lab.h"
#include "tests/windows/wine/wine_prefix.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using namespace tembrel::bench;
using tembrel::test::NetnsLab;
using tembrel::test::NetnsScope;
using tembrel::test::WinePrefix;

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kFileBytes = 1024 * kMiB;
constexpr int kDefaultRounds = 3;
constexpr quint16 kWindowsPort = tembrel::TembrelProtocol::kPort; // the program serves on the default port
constexpr int kSendLimitMs = 10 * 60 * 1000;
constexpr int kListenLimitMs = 3 * 60 * 1000;
const QString kSender = QStringLiteral("lin");
const QString kReceiver = QStringLiteral("win");
const QString kReceiverAddress = QStringLiteral("10.77.43.2");

qint64 bytesIn(const QString &folder)
{
    qint64 bytes = 0;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

// One send of `source` from the sender's namespace to `port` on the receiver; its seconds, none when it failed.
std::optional<double> sendOnce(const NetnsLab &lab, const QString &source, quint16 port)
{
    settle();
    const std::unique_ptr<QProcess> sender =
        lab.start(kSender, QCoreApplication::applicationFilePath(),
                  {QStringLiteral("send"), kReceiverAddress, QString::number(port), source});
    sender->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const bool finished = sender->waitForFinished(kSendLimitMs);
    if (!finished || sender->exitStatus() != QProcess::NormalExit || sender->exitCode() != 0) {
        sender->kill();
        sender->waitForFinished();
        return std::nullopt;
    }
    for (const QByteArray &line : sender->readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2 && parts[0] == "seconds")
            return parts[1].toDouble();
    }
    return std::nullopt;
}

// MB/s of every round that arrived whole in `receiveFolder` (emptied after each).
std::vector<double> sendRounds(const NetnsLab &lab, const QString &source, quint16 port, const QString &receiveFolder,
                               int rounds, const char *who)
{
    std::vector<double> rates;
    for (int round = 0; round < rounds; ++round) {
        const std::optional<double> seconds = sendOnce(lab, source, port);
        const qint64 arrived = bytesIn(receiveFolder);
        QDir(receiveFolder).removeRecursively();
        QDir().mkpath(receiveFolder);
        if (!seconds || arrived != kFileBytes) {
            std::fprintf(stderr, "the send to the %s receiver failed: %lld bytes arrived\n", who,
                         static_cast<long long>(arrived));
            continue;
        }
        rates.push_back(static_cast<double>(kFileBytes) / *seconds / 1e6);
    }
    return rates;
}

std::vector<double> linuxRounds(const NetnsLab &lab, const QString &source, const QDir &root, int rounds)
{
    const auto [receiveDir, settingsPath] = freshReceiverFolders(root);
    QProcess receiver;
    const QByteArray port = startReceiverProcess(receiver, QStringLiteral("ip"),
                                                 {QStringLiteral("netns"), QStringLiteral("exec"), lab.netns(kReceiver),
                                                  QCoreApplication::applicationFilePath(), QStringLiteral("receive"),
                                                  receiveDir, settingsPath},
                                                 root.filePath(QStringLiteral("linux-receiver.log")));
    if (port.isEmpty()) {
        std::fprintf(stderr, "the Linux receiver did not start\n");
        return {};
    }
    std::vector<double> rates = sendRounds(lab, source, quint16(port.toUInt()), receiveDir, rounds, "Linux");
    receiver.kill();
    receiver.waitForFinished();
    return rates;
}

// Whether something listens on the Windows program's port, seen from the sender's namespace, within the limit.
bool windowsListens(const NetnsLab &lab)
{
    const QDeadlineTimer deadline(kListenLimitMs);
    while (!deadline.hasExpired()) {
        const NetnsScope scope(lab.netns(kSender));
        QTcpSocket probe;
        probe.connectToHost(kReceiverAddress, kWindowsPort);
        if (probe.waitForConnected(1000))
            return true;
        QThread::msleep(500);
    }
    return false;
}

std::vector<double> windowsRounds(const NetnsLab &lab, const QString &source, const QString &layout, const QDir &root,
                                  int rounds)
{
    const WinePrefix machine(root.filePath(QStringLiteral("windows")), QStringLiteral("Ventana"));
    if (const std::optional<QString> failed = machine.prepare(R"(,"tembrel.transfer.requireConsent":false)")) {
        std::fprintf(stderr, "%s\n", qPrintable(*failed));
        return {};
    }
    const std::unique_ptr<QProcess> program =
        lab.start(kReceiver, QStringLiteral("/usr/bin/env"),
                  machine.environment() + QStringList{WinePrefix::wine(), layout + QStringLiteral("/tembrel.exe")});
    program->setStandardOutputFile(root.filePath(QStringLiteral("windows-receiver.log")));
    program->setStandardErrorFile(root.filePath(QStringLiteral("windows-receiver.log")), QIODevice::Append);
    std::vector<double> rates;
    if (windowsListens(lab)) {
        const QString receiveFolder = machine.receiveFolder();
        QDir().mkpath(receiveFolder);
        rates = sendRounds(lab, source, kWindowsPort, receiveFolder, rounds, "Windows");
    } else {
        std::fprintf(stderr, "the Windows program did not listen on port %d (its log: %s)\n", int(kWindowsPort),
                     qPrintable(root.filePath(QStringLiteral("windows-receiver.log"))));
    }
    program->kill();
    program->waitForFinished();
    machine.waitForServer();
    return rates;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int runAll()
{
    const QString layout = qEnvironmentVariable("TEMBREL_WINDOWS_LAYOUT", QStringLiteral("build/windows/Tembrel"));
    if (!QFile::exists(layout + QStringLiteral("/tembrel.exe"))) {
        std::fprintf(stderr,
                     "no Windows folder in %s (scripts/build-windows.sh makes it): the Wine figures are left out\n",
                     qPrintable(layout));
        return 0;
    }
    if (!QFile::exists(WinePrefix::wine()) || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "no Wine or no X screen: the Wine figures are left out\n");
        return 0;
    }
    QString skipReason;
    const std::unique_ptr<NetnsLab> lab =
        NetnsLab::createPair(kSender, kReceiver, QStringLiteral("10.77.43"), &skipReason);
    if (!lab) {
        std::fprintf(stderr, "no namespaces (%s): the Wine figures are left out\n", qPrintable(skipReason));
        return 0;
    }
    QTemporaryDir root(QDir::currentPath() + QStringLiteral("/build/bench/wine-XXXXXX"));
    const QString source = QDir(root.path()).filePath(QStringLiteral("file.bin"));
    if (!root.isValid() || !writeFilledFile(source, sendPattern(), kFileBytes)) {
        std::fprintf(stderr, "cannot make the file to send in %s\n", qPrintable(root.path()));
        return 1;
    }
    const int rounds = qEnvironmentVariableIntValue("TEMBREL_BENCH_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("TEMBREL_BENCH_ROUNDS")
                           : kDefaultRounds;
    const std::vector<double> linux = linuxRounds(*lab, source, QDir(root.path()), rounds);
    const std::vector<double> windows =
        windowsRounds(*lab, source, QDir(layout).absolutePath(), QDir(root.path()), rounds);
    if (linux.empty() || windows.empty())
        return 1;
    printFigure(QStringLiteral("e2e_1gib_linux_receive_throughput"), median(linux), "MB/s");
    printFigure(QStringLiteral("e2e_1gib_wine_receive_throughput"), median(windows), "MB/s");
    printFigure(QStringLiteral("e2e_1gib_wine_vs_linux_receive"), median(windows) / median(linux), "x");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    tembrel::tuneAllocatorForStreaming();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QStringLiteral("receive"))
        return runReceiver(args[2], args[3], false);
    if (args.size() == 5 && args[1] == QStringLiteral("send"))
        return runSender(args[3].toInt(), false, args[4], args[2]);
    if (args.size() == 1)
        return runAll();
    std::fprintf(stderr, "usage: %s [receive <dir> <settings>] [send <host> <port> <path>]\n", argv[0]);
    return 2;
}
