// The send screen taking in a dropped folder of 100,000 small files: how long until it is listed, and the longest
// the event loop went without a turn meanwhile (a frame is 16 ms). A file count as the argument makes a smaller
// folder, for a quick check that the benchmark works.
#include "core/engine/discovery_providers.h"
#include "core/routing/app_router.h"
#include "core/services/native_channels/native_drop_receiver.h"
#include "core/utils/store_providers.h"
#include "features/send/send_providers.h"
#include "features/send/send_view_model.h"
#include "platform/providers/provider_container.h"
#include "platform/settings/settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace tembrel;

namespace {

constexpr int kDefaultFiles = 100000;
// Files are spread over folders of this size: file 2500 becomes "d2/f2500.txt", and the default
// count makes 100 folders.
constexpr int kPerFolder = 1000;

void makeFolder(const QString &root, int files)
{
    for (int i = 0; i < files; ++i) {
        const QString folder = QStringLiteral("%1/d%2").arg(root).arg(i / kPerFolder);
        // Only the first file of each folder creates it, so the loop must run in ascending order.
        if (i % kPerFolder == 0)
            QDir().mkpath(folder);
        QFile file(QStringLiteral("%1/f%2.txt").arg(folder).arg(i));
        file.open(QIODevice::WriteOnly);
        file.write("tembrel");
    }
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int files = argc > 1 ? QByteArray(argv[1]).toInt() : kDefaultFiles;
    QTemporaryDir home;
    // Kept apart from home, so the settings file is never among the dropped files.
    QTemporaryDir source;
    const QString dropped = source.filePath(QStringLiteral("dropped"));
    makeFolder(dropped, files);

    ProviderContainer container({
        settingsStoreProvider.overrideWithValue(
            std::make_shared<SettingsStore>(home.filePath(QStringLiteral("settings.json")))),
        discoveredDevicesProvider.overrideWithValue(QList<DiscoveredDevice>()),
    });
    auto router = std::make_shared<AppRouter>(std::vector<RouteEntry>(), nullptr, QStringLiteral("/send"));
    SendViewModel screen(PageContext{&container, router, Location::parse(QStringLiteral("/send"))});

    QElapsedTimer clock;
    qint64 lastTurn = 0;
    qint64 longestStall = 0;
    QTimer ticker;
    // The timer asks for a turn every millisecond, so the gap between two turns shows how long
    // other work held the loop. If a handler blocks for 40 ms, the next gap is about 40 ms; an
    // idle loop gives about 1 ms.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestStall = std::max(longestStall, now - lastTurn);
        lastTurn = now;
    });
    // No timeout can be delivered before exec(), so the clock is already running when the handler
    // first reads it.
    ticker.start(1);
    clock.start();
    // Connected before the drop so that no change is missed. Changes while the selection is still
    // processing are passed over; the first one after that ends the loop.
    QObject::connect(screen.selection(), &SendSelectionModel::dropStateChanged, &app, [&] {
        if (!screen.selection()->processing())
            app.quit();
    });
    // The drop is made from inside the loop, because a quit() before exec() would have no effect.
    // Resetting lastTurn keeps the time before the drop out of the longest stall.
    QTimer::singleShot(0, &screen, [&] {
        lastTurn = clock.nsecsElapsed();
        screen.selection()->onDropped(DroppedItems{QStringList{dropped}, QPointF()});
    });
    app.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    std::printf("send_intake_%d_files_listed: %.2f s\n", files, seconds);
    std::printf("send_intake_longest_loop_stall: %.1f ms\n", double(longestStall) / 1e6);
    std::printf("send_intake_rows: %lld\n", static_cast<long long>(screen.selection()->rowCount()));
    std::printf("send_intake_summary: %s\n", qPrintable(screen.selection()->summary()));
    // The run fails unless every file made was counted, so figures from a partial listing do not
    // pass as a success.
    return screen.selection()->selection().totalFileCount() == files ? 0 : 1;
}
