#pragma once

#include "core/services/sharing/share_intent.h"
#include "platform/async/broadcast_stream.h"
#include "platform/providers/providers.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tembrel {

// Content shared into the application by other applications, as a stream of deliveries. This desktop has no
// share channel: starting succeeds and the stream never publishes; the shape stays so the router and the send
// screen are the same everywhere.
class ShareIntentService
{
public:
    ShareIntentService();
    // Does nothing when already started; never fails.
    QCoro::Task<> start();
    // Closes the stream.
    void dispose();

    EventStream<ShareIntentEvent> events() const { return m_events.stream(); }
    bool isStarted() const { return m_started; }

private:
    BroadcastStream<ShareIntentEvent> m_events;
    bool m_started = false;
};

// The share-intent service, started at creation (not awaited) and disposed with the container.
extern const Provider<std::shared_ptr<ShareIntentService>> shareIntentServiceProvider;
// The latest delivery; the router listens to it.
extern const StreamProvider<ShareIntentEvent> shareIntentEventsProvider;

// The share waiting for the send screen, set by the router; the send screen takes it and clears it.
class PendingShareNotifier : public StateNotifier<std::optional<IncomingShare>>
{
public:
    PendingShareNotifier() : StateNotifier(std::nullopt) {}
    void set(IncomingShare share) { setState(std::move(share)); }
    void clear() { setState(std::nullopt); }
};
extern const StateNotifierProvider<PendingShareNotifier> pendingShareProvider;

} // namespace tembrel
