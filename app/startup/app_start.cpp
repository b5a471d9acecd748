/*
 * Brings the engine up by reading its providers one after another from the caller's container. The
 * first four reads are made for their effect alone; only the last one's value is handed back.
 */
#include "startup/app_start.h"

#include "core/engine/discovery_providers.h"
#include "core/engine/queue/queue_providers.h"
#include "core/engine/transfer_service_providers.h"
#include "core/routing/router_provider.h"
#include "core/services/background/background_setup.h"
#include "platform/providers/provider_container.h"

namespace tembrel {

std::shared_ptr<TransferService> startApplication(ProviderContainer &container)
{
    container.read(routerProvider);
    container.read(discoveryServiceProvider);
    container.read(queueBootstrapProvider);
    container.read(foregroundTransferServiceProvider);
    return container.read(transferServiceProvider);
}

} // namespace tembrel
