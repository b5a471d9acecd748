#pragma once

#include "core/engine/queue/queue_clock.h"
#include "core/engine/queue/queue_notifier.h"
#include "core/engine/queue/queue_sources.h"
#include "platform/providers/providers.h"

#include <QSet>
#include <QString>

#include <variant>

namespace tembrel {

// The engine the queue shows: the transfer service's server and client. Tests give fake streams.
extern const Provider<QueueSources> queueSourcesProvider;
// The queue's time and timers: the event loop's. Tests drive them by hand.
extern const Provider<QueueClock> queueClockProvider;

// The transfer queue: its rows, and the notifier for clearHistory. Made once and kept with the container; its
// disposal stops its timers and subscriptions.
extern const StateNotifierProvider<QueueNotifier> queueRowsProvider;

// Read once at start-up so that the queue records sends started before anyone opens it.
extern const Provider<std::monostate> queueBootstrapProvider;

// Ids of expanded rows and keys of expanded folder nodes, as the queue screen forms them; they outlive the
// screen, and keys of rows that are gone stay.
extern const StateNotifierProvider<StateHolder<QSet<QString>>> expandedTransfersProvider;

} // namespace tembrel
