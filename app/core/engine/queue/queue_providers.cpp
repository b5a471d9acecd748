/*
 * Wires the queue into the provider container. The rows provider builds the queue's notifier from
 * three others: the sources taken from the transfer service, the refresh interval preference and
 * the clock. The bootstrap provider yields no value of its own; reading it builds the notifier,
 * whose subscriptions then record events before a screen asks for the rows.
 */
#include "core/engine/queue/queue_providers.h"

#include "core/engine/transfer_service_providers.h"
#include "core/services/preferences/display_preferences.h"
#include "platform/providers/provider_container.h"

namespace tembrel {

const Provider<QueueSources>
    queueSourcesProvider([](const Ref &ref) { return QueueSources::of(ref.read(transferServiceProvider)); },
                         QStringLiteral("queueSources"));

const Provider<QueueClock> queueClockProvider([](const Ref &) { return QueueClock{}; }, QStringLiteral("queueClock"));

// Everything is read, not watched: a rebuild would lose the sends it remembers.
const StateNotifierProvider<QueueNotifier> queueRowsProvider(
    [](const Ref &ref) {
        auto notifier = std::make_shared<QueueNotifier>(
            ref.read(queueSourcesProvider), ref.notifier(refreshIntervalProvider), ref.read(queueClockProvider));
        // The callback holds its own reference, so the notifier still exists when the container
        // disposes it and its timers and subscriptions can be stopped.
        ref.onDispose([notifier] { notifier->dispose(); });
        return notifier;
    },
    QStringLiteral("queueRows"));

const Provider<std::monostate> queueBootstrapProvider(
    [](const Ref &ref) {
        ref.watch(queueRowsProvider);
        return std::monostate{};
    },
    QStringLiteral("queueBootstrap"));

const StateNotifierProvider<StateHolder<QSet<QString>>>
    expandedTransfersProvider([](const Ref &) { return std::make_shared<StateHolder<QSet<QString>>>(QSet<QString>()); },
                              QStringLiteral("expandedTransfers"));

} // namespace tembrel
