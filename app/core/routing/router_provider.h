#pragma once

#include "core/routing/app_router.h"
#include "platform/providers/providers.h"

#include <memory>

namespace tembrel {

// The application's router, made on the root's first build. Making it loads the onboarding flag (each change
// runs the redirect again for the current location), creates the share-intent service, the consent queue and,
// through the stream of incoming transfers, the transfer service, and starts the automatic navigations.
extern const Provider<std::shared_ptr<AppRouter>> routerProvider;

} // namespace tembrel
