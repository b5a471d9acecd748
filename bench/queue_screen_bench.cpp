// Figures for the queue screen while it shows a running 10,000-file receive with its tree expanded: per refresh
// tick, the model update (queue rebuild and the screen's keyed lists) and the frame drawn after it. A tick should
// fit in one 60 Hz frame (16.7 ms).
#include "core/engine/discovery_providers.h"
#include "core/engine/queue/queue_providers.h"
#include "core/theme/bundled_fonts.h"
#include "core/utils/store_providers.h"
#include "features/queue/queue_view_model.h"
#include "platform/providers/provider_container.h"
#include "platform/settings/settings_store.h"
#include "tests/app/core/engine/queue/fake_queue_engine.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// QML modules linked in statically have to be imported by name, or the engine does not find their
// types when the page loads.
Q_IMPORT_QML_PLUGIN(Tembrel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tembrel_Features_QueuePlugin)

namespace {

using namespace tembrel;
using Clock = std::chrono::steady_clock;

// bigSession() puts nine tenths of these in folders of 3,000, which gives exactly the three top
// folders that main() expands. Another count needs that loop and the printed names changed as
// well.
constexpr int kFiles = 10'000;
// With 60 samples the median is the sorted value at index 30 and the 95th percentile the one at
// index 57, the third slowest.
constexpr int kTicks = 60;

// Stands in for the real transfer controls: every state is the default one and every command does
// nothing, so only measure() moves the session on.
struct NoControls final : TransferControls
{
    ControlState outboundState(const QString &) const override { return {}; }
    void pauseOutbound(const QString &) override {}
    void resumeOutbound(const QString &) override {}
    void cancelOutbound(const QString &) override {}
    ControlState inboundState(const QString &) const override { return {}; }
    void pauseInbound(const QString &) override {}
    void resumeInbound(const QString &) override {}
    void cancelInbound(const QString &) override {}
};

// Three top folders of 3,000 files each in subfolders, then 1,000 loose files.
std::shared_ptr<ReceiveSession> bigSession()
{
    OrderedMap<IncomingFile> files;
    files.reserve(kFiles);
    // i / 3000 picks the top folder and i / 100 % 30 the subfolder, so each subfolder holds 100
    // files in a row. File 3100 lands in "trip 1/day 1/"; from 9000 on, files have no relative
    // path.
    for (int i = 0; i < kFiles; ++i) {
        IncomingFile file;
        file.file.id = QString::number(i);
        file.file.fileName = QStringLiteral("photo_%1.jpg").arg(i);
        file.file.size = 3'000'000;
        if (i < kFiles * 9 / 10)
            file.file.relativePath =
                QStringLiteral("trip %1/day %2/").arg(i / 3000).arg(i / 100 % 30) + file.file.fileName;
        // Copied out first, because the key must not refer into the object that is moved in the
        // same call.
        const QString id = file.file.id;
        files.insert(id, std::move(file));
    }
    SenderInfo sender;
    sender.alias = QStringLiteral("Sala");
    sender.fingerprint = QStringLiteral("0123456789abcdef");
    return std::make_shared<ReceiveSession>(QStringLiteral("big"), sender, std::move(files), QStringLiteral("/tmp"));
}

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Taken by value: sorting works on a copy and leaves the caller's samples in tick order. The list
// must not be empty.
void report(const char *name, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    std::printf("%s_median: %.2f ms\n", name, times[times.size() / 2]);
    std::printf("%s_p95: %.2f ms\n", name, times[times.size() * 95 / 100]);
}

// Each tick moves files on by a slice, as bytes arrive between two ticks: the first `inFlight` unfinished files
// (a sender uploads a few at a time), or every unfinished file when it is 0.
void measure(const std::string &name, QQuickView &view, ReceiveSession &session, test::FakeQueueClock &clock,
             int inFlight)
{
    std::vector<double> update;
    std::vector<double> frame;
    for (int tick = 0; tick < kTicks; ++tick) {
        int moved = 0;
        // The bytes are moved before the clock is read, so walking 10,000 files here is not part
        // of the update figure. Finished files are skipped, so as the first ones complete, the
        // moving group shifts on to the next. Progress stays in the session and carries over from
        // one measure() call to the next.
        for (auto &[id, file] : session.files) {
            if (file.received >= file.file.size)
                continue;
            // Capped at the file's size. The small step keeps files unfinished through both passes
            // that move them all: 2 x 60 ticks x 20,000 is 2,400,000 bytes of 3,000,000. More
            // ticks or a larger step could leave nothing moving near the end.
            file.received = std::min(file.file.size, file.received + (inFlight == 0 ? 20'000 : 1'000'000));
            // moved is at least 1 when compared, so an inFlight of 0 never matches and the loop
            // runs through all files.
            if (++moved == inFlight)
                break;
        }
        const auto start = Clock::now();
        clock.tick();
        // One reading ends the update and starts the frame, so no time falls between the two
        // figures.
        const auto updated = Clock::now();
        view.grabWindow(); // polishes, syncs and draws the whole window
        update.push_back(milliseconds(updated - start));
        frame.push_back(milliseconds(Clock::now() - updated));
    }
    report((name + "_model_update").c_str(), update);
    report((name + "_frame").c_str(), frame);
}

} // namespace

int main(int argc, char **argv)
{
    // Line buffering brings each figure out as soon as it is printed, even into a pipe, so a later
    // failure does not lose the earlier ones.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Both variables are read by Qt at start-up and must be set before the application object
    // exists. The software backend is forced, while a platform chosen by the caller is kept.
    qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    loadBundledFonts(QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets"));

    QTemporaryDir folder;
    auto store = std::make_shared<SettingsStore>(folder.filePath(QStringLiteral("settings.json")));
    test::FakeQueueEngine engine;
    test::FakeQueueClock clock;
    auto session = bigSession();
    engine.sessions = {session};
    // The overrides hold engine and clock by reference, so both are declared before the container
    // and outlive it.
    ProviderContainer container({
        settingsStoreProvider.overrideWithValue(store),
        queueSourcesProvider.overrideWith([&](const Ref &) { return engine.sources(); }),
        queueClockProvider.overrideWith([&](const Ref &) { return clock.clock(); }),
        transferControlsProvider.overrideWithValue(std::shared_ptr<TransferControls>(std::make_shared<NoControls>())),
        discoveredDevicesProvider.overrideWithValue(QList<DiscoveredDevice>{}),
    });
    container.read(queueBootstrapProvider);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(); // the refresh interval has loaded
    // An untimed tick after the session is in place, so that this refresh stays out of the
    // figures.
    clock.tick();

    auto router = std::make_shared<AppRouter>(std::vector<RouteEntry>(), nullptr, QStringLiteral("/queue"));
    // The screen takes its time from the fake clock, read anew on each call, so it agrees with the
    // queue's.
    QueueViewModel screen(PageContext{&container, router, Location::parse(QStringLiteral("/queue"))},
                          routerNavigation(router), [&] { return clock.now; });
    screen.toggleRow(QStringLiteral("in::big"));
    // "big" in the row key is the id given in bigSession(). If the key does not match a listed
    // row, the run stops here instead of timing a collapsed list.
    if (screen.nodesOf(QStringLiteral("in::big")) == nullptr) {
        std::fprintf(stderr, "the receive is not listed as an expanded row\n");
        return 1;
    }
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(900, 1000);
    // Set before the source, since initial properties are applied while the root object is
    // created. The view is declared after the screen, so it is destroyed first and never outlives
    // its view model.
    view.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject *>(&screen)}});
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Features/Queue/QueuePage.qml")));
    if (view.status() != QQuickView::Ready)
        return 1;
    view.show();
    // The first drawing, with its one-time set-up, is done before any timing.
    view.grabWindow();

    measure("queue_screen_10k_row_expanded", view, *session, clock, 4);
    measure("queue_screen_10k_row_expanded_all_moving", view, *session, clock, 0);
    // The names must match the top folders made in bigSession(). The grab after the loop draws the
    // newly opened lines once, outside the figures that follow.
    for (int top = 0; top < 3; ++top)
        screen.toggleFolder(
            QueueViewModel::folderKey(QStringLiteral("in::big"), 0, QStringLiteral("trip %1").arg(top)));
    view.grabWindow();
    std::printf("queue_screen_10k_tree_lines: %d\n",
                static_cast<int>(screen.nodesOf(QStringLiteral("in::big"))->rowCount()));
    measure("queue_screen_10k_all_folders_expanded", view, *session, clock, 4);
    measure("queue_screen_10k_all_folders_expanded_all_moving", view, *session, clock, 0);
    return 0;
}
