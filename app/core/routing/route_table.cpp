/*
 * Holds a fixed list of routes and the lookups between paths, routes and tab indexes. findRoute()
 * searches the array behind routeTable(), while the two tab functions carry the tab order
 * themselves, so it has to match the order of the tab rows: home 0, queue 1, settings 2.
 */
#include "core/routing/route_table.h"

#include <array>

namespace tembrel {

std::span<const RouteEntry> routeTable()
{
    // Static, so the span and the pointers from findRoute() stay valid after the call; it is
    // filled on the first call.
    static const std::array<RouteEntry, 11> table{{
        {routePaths::loading, false, RouteTransition::standard},
        {routePaths::onboarding, false, RouteTransition::standard},
        {routePaths::shellRoot, true, RouteTransition::none},
        {routePaths::home, true, RouteTransition::tab},
        {routePaths::queue, true, RouteTransition::tab},
        {routePaths::settings, true, RouteTransition::tab},
        {routePaths::send, false, RouteTransition::standard},
        {routePaths::receive, false, RouteTransition::standard},
        {routePaths::trustedDevices, false, RouteTransition::standard},
        {routePaths::licences, false, RouteTransition::standard},
        {routePaths::transfer, false, RouteTransition::standard},
    }};
    return table;
}

const RouteEntry *findRoute(const QString &path)
{
    for (const RouteEntry &route : routeTable())
        if (route.path == path)
            return &route;
    return nullptr;
}

int shellTabIndex(const QString &path)
{
    // Matches by prefix, so "/queue/x" gives 1 as "/queue" does; a path under neither, such as
    // "/send", falls to the home tab.
    if (path.startsWith(routePaths::queue))
        return 1;
    if (path.startsWith(routePaths::settings))
        return 2;
    return 0;
}

std::optional<QString> tabPath(int index)
{
    switch (index) {
    case 0:
        return routePaths::home;
    case 1:
        return routePaths::queue;
    case 2:
        return routePaths::settings;
    default:
        return std::nullopt;
    }
}

} // namespace tembrel
