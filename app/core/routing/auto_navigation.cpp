/*
 * Connects three event sources to router moves. Each listener first discards states with nothing
 * to act on, and the consent and transfer listeners then check where the user is. A share or an
 * incoming transfer uses go(), which is meant to replace the place shown, while a consent request
 * is pushed so that the page below survives.
 */
#include "core/routing/auto_navigation.h"

#include "core/engine/transfer_service_providers.h"
#include "core/routing/routes.h"
#include "core/services/sharing/share_intent_service.h"
#include "core/services/transfer/receive/receive_consent_notifier.h"
#include "platform/providers/provider_container.h"

namespace tembrel {

// An empty result equals none of the route paths, so an unknown location lets a consent request
// through but holds back the move to the queue.
QString currentPathOrEmpty(const NavigationTarget &target)
{
    try {
        return target.currentPath();
    } catch (...) {
        return {};
    }
}

void listenForAutomaticNavigation(const Ref &ref, std::shared_ptr<NavigationTarget> target,
                                  std::function<int()> openPopups)
{
    ref.listen(shareIntentEventsProvider, [ref, target](const AsyncValue<ShareIntentEvent> &next) {
        const ShareIntentEvent *event = next.valueOrNull();
        if (next.isLoading() || next.hasError() || event == nullptr)
            return;
        IncomingShare share = normaliseShareEvent(*event);
        if (share.isEmpty())
            return;
        // Stored before the move, so the share is already pending when the send page is entered.
        ref.notifier(pendingShareProvider)->set(std::move(share));
        target->go(routePaths::send);
    });
    ref.listen(receiveConsentProvider, [target](const QList<ConsentRequest> &requests) {
        if (requests.isEmpty())
            return;
        const QString path = currentPathOrEmpty(*target);
        if (path == routePaths::receive || path == routePaths::onboarding || path == routePaths::loading)
            return;
        target->push(routePaths::receive);
    });
    ref.listen(incomingTransferProvider, [target, openPopups](const AsyncValue<TransferRequest> &next) {
        if (next.isLoading() || next.hasError() || !next.hasValue())
            return;
        const QString path = currentPathOrEmpty(*target);
        if ((path == routePaths::home || path == routePaths::settings) && openPopups() < 1)
            target->go(routePaths::queue);
    });
}

} // namespace tembrel
