/*
 * Maps paths to the shell's three tabs and back; a path matches by prefix, so "/settings/x" gives
 * 2, and one under neither "/queue" nor "/settings" gives 0.
 */
#include "core/routing/routes.h"

namespace tembrel {

int shellTabIndex(const QString &path)
{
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
