/*
 * Runs the real queue notifier in a container whose engine, timers and clock are in the test's
 * hands. A test publishes on the streams of FakeQueueEngine, calls deliver so that the events
 * arrive, fires timers with tick or expireOneShots, and then reads the rows and the number of
 * rebuilds. The sources and the clock given to the container point back into the harness, so the
 * harness must stay in place and outlive the container's work.
 */
#pragma once

#include "core/services/transfer/receive_session.h"
#include "core/utils/store_providers.h"
#include "features/queue/queue_providers.h"
#include "platform/providers/provider_container.h"
#include "platform/settings/settings_store.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace tembrel::test {

// The queue's timers, fired by hand, and a clock that moves only when told.
class FakeQueueClock
{
public:
    // Shared by the list of timers and the queue's Handle, so the record can still be inspected
    // after the queue has dropped its handle.
    struct Timer
    {
        std::chrono::milliseconds interval;
        bool repeating;
        std::function<void()> onTimeout;
        // Cleared when a one-shot fires or its handle is destroyed; the record itself stays in
        // timers.
        bool active = true;
    };

    // Tests move time by assigning here; the clock given to the queue reads it anew on each call.
    Timestamp now = Timestamp::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);
    std::vector<std::shared_ptr<Timer>> timers;

    // Both functions capture this, so the fake must not move or be destroyed while the queue holds
    // the clock.
    QueueClock clock()
    {
        return QueueClock{.now = [this] { return now; },
                          .startTimer = [this](std::chrono::milliseconds interval, bool repeating,
                                               std::function<void()> onTimeout) -> std::unique_ptr<QueueTimer> {
                              auto timer = std::make_shared<Timer>(Timer{interval, repeating, std::move(onTimeout)});
                              timers.push_back(timer);
                              return std::make_unique<Handle>(timer);
                          }};
    }

    // Gives a copy in order of starting. The callers below need the copy: a timeout may start
    // another timer, and the push into timers would invalidate iterators over it.
    std::vector<std::shared_ptr<Timer>> active(bool repeating) const
    {
        std::vector<std::shared_ptr<Timer>> out;
        for (const auto &timer : timers)
            if (timer->active && timer->repeating == repeating)
                out.push_back(timer);
        return out;
    }
    // One tick of the refresh timer.
    void tick()
    {
        for (const auto &timer : active(true))
            timer->onTimeout();
    }
    // The coalescing timers run out.
    void expireOneShots()
    {
        for (const auto &timer : active(false)) {
            // Cleared before the callback, so the queue sees the timer as run out and may start a
            // new one from inside it. Such a new timer is not in the copy being walked and waits
            // for the next call.
            timer->active = false;
            timer->onTimeout();
        }
    }

private:
    struct Handle final : QueueTimer
    {
        explicit Handle(std::shared_ptr<Timer> timer) : timer(std::move(timer)) {}
        // Dropping the handle is how the queue stops a timer; active then leaves the record out.
        ~Handle() override { timer->active = false; }
        bool isActive() const override { return timer->active; }
        std::shared_ptr<Timer> timer;
    };
};

// The engine as the queue sees it: streams the test publishes on, and sessions and history it sets.
struct FakeQueueEngine
{
    BroadcastStream<TransferProgress> progress;
    BroadcastStream<FileCompleted> fileCompleted;
    BroadcastStream<TransferCompleted> completed;
    BroadcastStream<TransferFailed> failed;
    BroadcastStream<TransferRequest> incoming;
    BroadcastStream<TransferSendStarted> sendStarted;
    BroadcastStream<TransferSendProgress> sendProgress;
    BroadcastStream<TransferSendCompleted> sendCompleted;
    BroadcastStream<TransferSendFailed> sendFailed;
    QList<std::shared_ptr<ReceiveSession>> sessions;
    QList<TransferHistoryEntry> history;
    // Counts the calls, so a clear of an already empty history shows too.
    int historyClears = 0;

    // Sessions and history are read through this at each call, so a test can change them after the
    // queue has started and the next read sees it.
    QueueSources sources()
    {
        return QueueSources{.progress = progress.stream(),
                            .fileCompleted = fileCompleted.stream(),
                            .completed = completed.stream(),
                            .failed = failed.stream(),
                            .incoming = incoming.stream(),
                            .sendStarted = sendStarted.stream(),
                            .sendProgress = sendProgress.stream(),
                            .sendCompleted = sendCompleted.stream(),
                            .sendFailed = sendFailed.stream(),
                            .activeSessions = [this] { return sessions; },
                            .history = [this] { return history; },
                            .clearHistory =
                                [this] {
                                    history.clear();
                                    ++historyClears;
                                }};
    }
};

// A container whose queue runs on the fake engine and clock, with a real settings file; counts the rebuilds.
struct QueueHarness
{
    QueueHarness()
        : store(std::make_shared<SettingsStore>(folder.filePath(QStringLiteral("settings.json")))),
          container({settingsStoreProvider.overrideWithValue(store),
                     queueSourcesProvider.overrideWith([this](const Ref &) { return engine.sources(); }),
                     queueClockProvider.overrideWith([this](const Ref &) { return clock.clock(); })})
    {
        // Starts the queue on the overridden sources and clock, before the notifier is fetched and
        // listened to.
        container.read(queueBootstrapProvider);
        notifier = container.notifier(queueRowsProvider);
        counting = notifier->addListener([this](const QueueState &) { ++rebuilds; });
        deliver(); // the refresh interval has loaded
        // Rebuilds caused by starting up are forgotten, so a test counts only its own.
        rebuilds = 0;
    }
    ~QueueHarness()
    {
        // The listener goes first, so nothing is counted during disposal; the disposal is then run
        // to its end while the engine and clock still exist.
        counting.cancel();
        runTask(container.dispose());
    }

    // Runs what the streams have queued.
    static void deliver()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    QList<TransferRow> rows() const { return notifier->state().rows; }
    // Gives a copy of the first row with this id, or nothing when there is none, so a test can
    // also check that a row has gone.
    std::optional<TransferRow> row(const QString &id) const
    {
        for (const TransferRow &row : notifier->state().rows)
            if (row.id == id)
                return row;
        return std::nullopt;
    }

    // The order of these members matters. The store needs the folder's path, and the container
    // uses the engine and clock, so each is declared after what it depends on. Destruction runs
    // backwards: the container goes before its sources, and the folder with the settings file goes
    // last.
    QTemporaryDir folder;
    std::shared_ptr<SettingsStore> store;
    FakeQueueEngine engine;
    FakeQueueClock clock;
    ProviderContainer container;
    std::shared_ptr<QueueNotifier> notifier;
    Subscription counting;
    int rebuilds = 0;
};

} // namespace tembrel::test
