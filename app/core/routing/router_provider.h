#pragma once

#include "core/routing/app_router.h"
#include "platform/providers/providers.h"

#include <memory>
#include <vector>

namespace tembrel {

// The places the router knows: the application's container is made with the shell's (its screen table, one line per
// screen). Without them the router still moves, to locations it knows no route for.
extern const Provider<std::vector<RouteEntry>> routesProvider;

// The application's router over the routes above, made on the root's first build. Making it loads the onboarding flag
// (each change runs the redirect again for the current location), creates the share-intent service, the consent queue
// and, through the stream of incoming transfers, the transfer service, and starts the automatic navigations.
extern const Provider<std::shared_ptr<AppRouter>> routerProvider;

} // namespace tembrel
