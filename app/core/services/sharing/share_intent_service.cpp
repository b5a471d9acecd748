#include "core/services/sharing/share_intent_service.h"

#include "platform/async/guard.h"
#include "platform/providers/provider_container.h"

namespace tembrel {

ShareIntentService::ShareIntentService() : m_events(QStringLiteral("share"))
{
}

QCoro::Task<> ShareIntentService::start()
{
    // No platform channel delivers shares on this desktop, so there is nothing to subscribe to, no launch
    // share to ask for and nothing to reset.
    m_started = true;
    co_return;
}

void ShareIntentService::dispose()
{
    m_events.close();
}

const Provider<std::shared_ptr<ShareIntentService>> shareIntentServiceProvider(
    [](const Ref &ref) {
        auto service = std::make_shared<ShareIntentService>();
        spawn(QStringLiteral("share"), service->start());
        ref.onDispose([service] { service->dispose(); });
        return service;
    },
    QStringLiteral("shareIntentService"));

const StreamProvider<ShareIntentEvent>
    shareIntentEventsProvider([](const Ref &ref) { return ref.watch(shareIntentServiceProvider)->events(); },
                              QStringLiteral("shareIntentEvents"));

const StateNotifierProvider<PendingShareNotifier>
    pendingShareProvider([](const Ref &) { return std::make_shared<PendingShareNotifier>(); },
                         QStringLiteral("pendingShare"));

} // namespace tembrel
