/*
 * Joins the queue's real providers to the fake engine and clock, so a test publishes an event,
 * calls deliver() to let it arrive, fires a timer if needed and reads the rows. The rebuild count
 * starts at zero once the set-up has settled.
 */
#pragma once

#include "core/engine/queue/queue_providers.h"
#include "core/services/transfer/records/receive_session.h"
#include "core/utils/store_providers.h"
#include "platform/providers/provider_container.h"
#include "platform/settings/settings_store.h"
#include "tests/app/core/engine/queue/fake_queue_engine.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace tembrel::test {

// A container whose queue runs on the fake engine and clock, with a real settings file; counts the rebuilds.
struct QueueHarness
{
    QueueHarness()
        : store(std::make_shared<SettingsStore>(folder.filePath(QStringLiteral("settings.json")))),
          container({settingsStoreProvider.overrideWithValue(store),
                     queueSourcesProvider.overrideWith([this](const Ref &) { return engine.sources(); }),
                     queueClockProvider.overrideWith([this](const Ref &) { return clock.clock(); })})
    {
        container.read(queueBootstrapProvider);
        notifier = container.notifier(queueRowsProvider);
        counting = notifier->addListener([this](const QueueState &) { ++rebuilds; });
        deliver(); // the refresh interval has loaded
        rebuilds = 0;
    }
    ~QueueHarness()
    {
        // The listener writes to this object, so it goes before the container is torn down.
        counting.cancel();
        runTask(container.dispose());
    }

    // Runs what the streams have queued.
    static void deliver()
    {
        // Several passes, because handling one queued event may queue another.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    QList<TransferRow> rows() const { return notifier->state().rows; }
    std::optional<TransferRow> row(const QString &id) const
    {
        for (const TransferRow &row : notifier->state().rows)
            if (row.id == id)
                return row;
        return std::nullopt;
    }

    // The order of the members matters: the store needs the folder, and the container, whose
    // overrides point to the engine and the clock, is built after them and destroyed before them.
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
