// One 1 GiB file sent over HTTP to our receive server in another network namespace, in the same run: by the
// engine's transfer client alone, and from the send page (the page offscreen over its view model, the send job and
// the application's whole engine). The two figures side by side show what the screens add to a send.
//
//   bench_send_screen_e2e [MiB]                            runs both (needs root for the namespaces); a size in
//                                                          MiB other than 1024 for a quick check
//   bench_send_screen_e2e receive <dir> <settings>             (internal roles)
//   bench_send_screen_e2e send <host> <port> <path>
//   bench_send_screen_e2e screen <host> <port> <path> <home>

#include "bench/support/ceilings.h"
#include "bench/support/cpu_time.h"
#include "bench/support/peak_rss.h"
#include "bench/support/send_data.h"
#include "bench/transfer_e2e/e2e_receiver.h"
#include "bench/transfer_e2e/e2e_sender.h"
#include "core/engine/discovery_providers.h"
#include "core/engine/engine_setup.h"
#include "core/routing/app_router.h"
#include "core/theme/bundled_fonts.h"
#include "core/widgets/notice_board.h"
#include "features/send/send_job.h"
#include "features/send/send_providers.h"
#include "features/send/send_view_model.h"
#include "platform/async/guard.h"
#include "platform/memory/allocator_tuning.h"
#include "platform/providers/provider_container.h"
#include "platform/secrets/memory_secret_store.h"
#include "startup/app_start.h"
#include "tests/support/netns/netns_lab.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

Q_IMPORT_QML_PLUGIN(Tembrel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tembrel_Features_SendPlugin)

namespace {

using namespace tembrel;
using namespace tembrel::bench;

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kDefaultMiB = 1024;
constexpr int kSendLimitMs = 5 * 60 * 1000;
const QString kSubnet = QStringLiteral("10.77.43");
const QString kReceiverIp = kSubnet + QStringLiteral(".2");

// The receive folder's one file, or -1 when it is not all there.
qint64 arrivedBytes(const QString &receiveDir)
{
    const QFileInfoList files = QDir(receiveDir).entryInfoList(QDir::Files | QDir::Hidden);
    return files.size() == 1 ? files.front().size() : -1;
}

std::unique_ptr<QProcess> startIn(const test::NetnsLab &lab, const QString &host, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), lab.netns(host),
                                                     QCoreApplication::applicationFilePath()} +
                                             arguments);
    return process;
}

struct SendResult
{
    double seconds = 0;
    double cpuSeconds = 0;
    qint64 peakKib = 0;
};

// One send by `role` ("send" or "screen") from namespace "a" into a fresh receiver in "b"; checks that the whole
// file arrived.
std::optional<SendResult> sendOnce(const test::NetnsLab &lab, const QString &role, const QString &source, qint64 bytes,
                                   const QDir &root)
{
    const auto [receiveDir, settingsPath] = freshReceiverFolders(root);
    QProcess receiver;
    const QByteArray port = startReceiverProcess(
        receiver, QStringLiteral("ip"),
        {QStringLiteral("netns"), QStringLiteral("exec"), lab.netns(QStringLiteral("b")),
         QCoreApplication::applicationFilePath(), QStringLiteral("receive"), receiveDir, settingsPath},
        root.filePath(role + QStringLiteral("-receiver.log")));
    if (port.isEmpty())
        return std::nullopt;
    const auto stopReceiver = [&] {
        receiver.kill();
        receiver.waitForFinished();
    };

    QStringList arguments{role, kReceiverIp, QString::fromLatin1(port), source};
    QTemporaryDir home(root.filePath(QStringLiteral("home-XXXXXX")));
    if (role == QStringLiteral("screen"))
        arguments.append(home.path());
    auto sender = startIn(lab, QStringLiteral("a"), arguments);
    const bool finished = sender->waitForFinished(kSendLimitMs);
    stopReceiver();
    const qint64 arrived = arrivedBytes(receiveDir);
    QDir(receiveDir).removeRecursively();
    if (!finished || sender->exitStatus() != QProcess::NormalExit || sender->exitCode() != 0 || arrived != bytes) {
        const QString ending = !finished ? QStringLiteral("did not end in time")
                               : sender->exitStatus() != QProcess::NormalExit
                                   ? QStringLiteral("crashed")
                                   : QStringLiteral("exited with %1").arg(sender->exitCode());
        std::fprintf(stderr, "%s failed: the sender %s, %lld of %lld bytes arrived\n", qPrintable(role),
                     qPrintable(ending), static_cast<long long>(arrived), static_cast<long long>(bytes));
        sender->kill();
        sender->waitForFinished();
        return std::nullopt;
    }
    SendResult result;
    for (const QByteArray &line : sender->readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            continue;
        if (parts[0] == "seconds")
            result.seconds = parts[1].toDouble();
        else if (parts[0] == "cpu_seconds")
            result.cpuSeconds = parts[1].toDouble();
        else if (parts[0] == "peak_rss_kib")
            result.peakKib = parts[1].toLongLong();
    }
    return result.seconds > 0 ? std::optional(result) : std::nullopt;
}

int runAll(qint64 mib)
{
    const qint64 bytes = mib * kMiB;
    QString skipReason;
    const auto lab = test::NetnsLab::createPair(QStringLiteral("a"), QStringLiteral("b"), kSubnet, &skipReason);
    if (!lab) {
        std::fprintf(stderr, "no network namespaces: %s\n", qPrintable(skipReason));
        return 1;
    }
    const QString base = qEnvironmentVariable("TEMBREL_BENCH_DIR", QDir::currentPath());
    QTemporaryDir directory(base + QStringLiteral("/tembrel-send-screen-XXXXXX"));
    const QDir root(directory.path());
    const QString source = root.filePath(QStringLiteral("large.bin"));
    if (!directory.isValid() || !writeFilledFile(source, sendPattern(), bytes)) {
        std::fprintf(stderr, "cannot make the send data in %s\n", qPrintable(base));
        return 1;
    }
    // Engine, page, page, engine: each side gets the first and the last place once, so the disk's drift over the
    // run does not favour either. Each figure is the mean of its two sends.
    const QString roles[2] = {QStringLiteral("send"), QStringLiteral("screen")};
    const char *names[2] = {"engine", "send_page"};
    SendResult totals[2];
    for (const int side : {0, 1, 1, 0}) {
        const auto result = sendOnce(*lab, roles[side], source, bytes, root);
        if (!result)
            return 1;
        totals[side].seconds += result->seconds / 2;
        totals[side].cpuSeconds += result->cpuSeconds / 2;
        totals[side].peakKib = std::max(totals[side].peakKib, result->peakKib);
    }
    double rates[2];
    for (int side = 0; side < 2; ++side) {
        const SendResult &total = totals[side];
        const QString name = QStringLiteral("send_screen_e2e_%1mib_http_%2").arg(mib).arg(QLatin1String(names[side]));
        rates[side] = static_cast<double>(bytes) / total.seconds / 1e6;
        printFigure(name + QStringLiteral("_throughput"), rates[side], "MB/s");
        printFigure(name + QStringLiteral("_seconds"), total.seconds, "s");
        printFigure(name + QStringLiteral("_sender_cpu_load"), total.cpuSeconds / total.seconds, "cores");
        printFigure(name + QStringLiteral("_sender_peak_rss"), total.peakKib / 1024.0, "MiB");
    }
    printFigure(QStringLiteral("send_screen_e2e_%1mib_http_send_page_vs_engine").arg(mib), rates[1] / rates[0], "x");
    return 0;
}

// The application's engine in this process with the send page shown offscreen for the receiver; the page's send
// button pressed once the file is listed. Prints what runSender prints, timed from the press to the job's end.
int runScreen(const QString &host, int port, const QString &path, const QString &home)
{
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    loadBundledFonts(QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets"));

    DiscoveredDevice receiver;
    receiver.alias = QStringLiteral("Bench receiver");
    receiver.ip = host;
    receiver.port = port;
    receiver.protocol = QStringLiteral("http");
    receiver.fingerprint = QStringLiteral("bench-receiver");
    EngineSetup setup;
    setup.supportDir = home + QStringLiteral("/support");
    setup.receiveDir = home + QStringLiteral("/received");
    setup.port = 0;
    setup.secrets = std::make_shared<MemorySecretStore>();
    // The receiver stands in for discovery: it is the one peer shown.
    setup.extraOverrides.push_back(discoveredDevicesProvider.overrideWithValue(QList<DiscoveredDevice>{receiver}));
    int code = 1;
    {
        ProviderContainer container(engineOverrides(setup));
        // The send's notices on stderr; a failed send fails the run.
        const std::shared_ptr<NoticeBoard> notices = container.read(noticeBoardProvider);
        notices->setPresented(true);
        bool failed = false;
        QObject::connect(notices.get(), &NoticeBoard::pillChanged, qApp, [&] {
            const QVariantMap pill = notices->pill();
            if (!pill.value(QStringLiteral("error")).toBool())
                return;
            failed = true;
            const QString detail = pill.value(QStringLiteral("detail")).toString();
            std::fprintf(stderr, "send failed: %s\n",
                         qPrintable(detail.isEmpty() ? pill.value(QStringLiteral("message")).toString() : detail));
        });
        // No one types a PIN here.
        QObject::connect(notices.get(), &NoticeBoard::questionAsked, qApp,
                         [&](int question, const QVariantMap &) { notices->answer(question, QVariant()); });
        const std::shared_ptr<TransferService> transfer = startApplication(container);
        auto router = std::make_shared<AppRouter>(std::vector<RouteEntry>(), nullptr, QStringLiteral("/send"));
        SendViewModel screen(PageContext{&container, router, Location::parse(QStringLiteral("/send?target=") + host)});
        // Held apart so that the page can go before the engine is disposed.
        auto view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(420, 820);
        view->setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject *>(&screen)}});
        view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Features/Send/SendPage.qml")));
        if (view->status() != QQuickView::Ready) {
            std::fprintf(stderr, "the send page did not load\n");
            return 1;
        }
        view->show();

        std::shared_ptr<SendJobs> jobs = container.read(sendJobsProvider);
        QElapsedTimer clock;
        QObject::connect(jobs.get(), &SendJobs::runningChanged, qApp, [&] {
            if (jobs->running() != 0)
                return;
            std::printf("seconds %.6f\ncpu_seconds %.3f\npeak_rss_kib %lld\n",
                        static_cast<double>(clock.nsecsElapsed()) / 1e9, cpuSeconds(),
                        static_cast<long long>(peakRssKib()));
            code = failed ? 1 : 0;
            QCoreApplication::quit();
        });
        const auto pressWhenReady = [&] {
            if (!screen.selection()->hasItems() || !screen.destinations()->canSend() || clock.isValid())
                return;
            clock.start();
            screen.send();
        };
        QObject::connect(screen.selection(), &SendSelectionModel::selectionChanged, qApp, pressWhenReady);
        QObject::connect(screen.destinations(), &SendDestinationsModel::changed, qApp, pressWhenReady);
        // The file is listed once the engine serves: a send needs the identity the service starts with.
        QTimer started;
        QObject::connect(&started, &QTimer::timeout, qApp, [&] {
            if (transfer->server().actualPort() == 0)
                return;
            started.stop();
            spawn(QStringLiteral("bench"), screen.selection()->ingestPaths({path}));
        });
        started.start(10);
        QTimer::singleShot(kSendLimitMs, qApp, [] {
            std::fprintf(stderr, "the send did not end\n");
            QCoreApplication::quit();
        });
        QCoreApplication::exec();
        // The page goes with its window: a root item deleted under a live view is reached again by the view's next
        // resize or expose, which the disposal's event loop delivers.
        view.reset();
        auto dispose = [&]() -> QCoro::Task<> {
            co_await container.dispose();
            QCoreApplication::quit();
        };
        QTimer::singleShot(0, qApp, [&] { dispose(); });
        QCoreApplication::exec();
    }
    return code;
}

// The screen process keeps its files to itself; its start-up may sweep the temporary folder.
void useOwnFolders(const QString &home)
{
    qputenv("HOME", home.toUtf8());
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, (home + QLatin1Char('/') + QLatin1String(name)).toUtf8());
    qputenv("TMPDIR", (home + QStringLiteral("/tmp")).toUtf8());
    QDir().mkpath(home + QStringLiteral("/tmp"));
    const QString runtime = home + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
}

} // namespace

int main(int argc, char *argv[])
{
    tuneAllocatorForStreaming();
    if (argc == 6 && QByteArray(argv[1]) == "screen") {
        useOwnFolders(QString::fromLocal8Bit(argv[5]));
        QGuiApplication app(argc, argv);
        const QStringList args = app.arguments();
        return runScreen(args[2], args[3].toInt(), args[4], args[5]);
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QStringLiteral("receive"))
        return runReceiver(args[2], args[3], false);
    if (args.size() == 5 && args[1] == QStringLiteral("send"))
        return runSender(args[3].toInt(), false, args[4], args[2]);
    if (args.size() <= 2)
        return runAll(args.size() == 2 ? args[1].toLongLong() : kDefaultMiB);
    std::fprintf(
        stderr,
        "usage: %s [receive <dir> <settings>] [send <host> <port> <path>] [screen <host> <port> <path> <home>]\n",
        argv[0]);
    return 2;
}
