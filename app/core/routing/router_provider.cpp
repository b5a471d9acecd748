/*
 * Assembles the router from its routes and redirect rule, then starts the automatic navigations,
 * which need it finished.
 */
#include "core/routing/router_provider.h"

#include "core/routing/auto_navigation.h"
#include "core/routing/onboarding_flag.h"
#include "core/widgets/popup_count.h"
#include "platform/providers/provider_container.h"

namespace tembrel {

const Provider<std::vector<RouteEntry>> routesProvider([](const Ref &) { return std::vector<RouteEntry>(); },
                                                       QStringLiteral("routes"));

const Provider<std::shared_ptr<AppRouter>> routerProvider(
    [](const Ref &ref) {
        // The router is made below; until then a change of the flag has nothing to refresh.
        auto router = std::make_shared<std::shared_ptr<AppRouter>>();
        // Listening starts before the router is made; the shared cell lets the listener find the
        // router once it exists.
        ref.listen(onboardingCompleteProvider, [router](const AsyncValue<bool> &) {
            if (*router)
                (*router)->refresh();
        });
        *router = std::make_shared<AppRouter>(ref.read(routesProvider), [ref](const QString &path) {
            // Read anew on each redirect, so a navigation is judged by the flag's present state;
            // the router's constructor already calls this for its first location.
            return redirectForOnboarding(ref.read(onboardingCompleteProvider), path);
        });
        listenForAutomaticNavigation(ref, *router, [] { return openPopupCount(); });
        return *router;
    },
    QStringLiteral("router"));

} // namespace tembrel
