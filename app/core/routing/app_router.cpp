/*
 * Keeps the stack of open pages and turns each requested location into an entry for it. The
 * constructor, go() and push() pass through resolve(), which follows redirects and looks up the
 * route; refresh() and tapTab() end in go(). The stack holds at least one entry from construction
 * on, which current() and go() rely on, and `changed` is emitted after the stack has been altered.
 */
#include "core/routing/app_router.h"

#include "platform/log/log.h"

#include <algorithm>

namespace tembrel {

AppRouter::AppRouter(std::vector<RouteEntry> routes, Redirect redirect, const QString &initialLocation, QObject *parent)
    : QObject(parent), m_routes(std::move(routes)), m_redirect(std::move(redirect))
{
    for (const RouteEntry &route : m_routes) {
        if (route.transition == RouteTransition::tab)
            m_tabs.append(route.path);
    }
    m_stack.append(resolve(initialLocation));
}

int AppRouter::tabIndex(const QString &path) const
{
    // Starts at 1 because the first tab is the fallback anyway. With tabs "/home", "/queue" and
    // "/settings", "/queue/x" gives 1 and "/send" gives 0.
    for (qsizetype index = 1; index < m_tabs.size(); ++index) {
        if (path.startsWith(m_tabs[index]))
            return static_cast<int>(index);
    }
    return 0;
}

std::optional<QString> AppRouter::tabPath(int index) const
{
    if (index < 0 || index >= m_tabs.size())
        return std::nullopt;
    return m_tabs[index];
}

const RouteEntry *AppRouter::findRoute(const QString &path) const
{
    const auto found = std::ranges::find(m_routes, path, &RouteEntry::path);
    return found != m_routes.end() ? &*found : nullptr;
}

RouterEntry AppRouter::resolve(const QString &location)
{
    RouterEntry entry;
    entry.key = m_nextKey++;
    entry.location = Location::parse(location);
    // Counts the redirects followed: with a limit of 5, five are taken and a sixth ends in an
    // error entry with no route, so a rule that sends paths in a circle cannot hang the router.
    for (int redirects = 0;; ++redirects) {
        std::optional<QString> next = m_redirect ? m_redirect(entry.location.path()) : std::nullopt;
        if (!next && entry.location.path() == routePaths::shellRoot)
            next = routePaths::home;
        if (!next)
            break;
        if (redirects == kRedirectLimit) {
            entry.error = QStringLiteral("too many redirects from %1").arg(location);
            logLine(QStringLiteral("router"), entry.error);
            return entry;
        }
        entry.location = Location::parse(*next);
    }
    entry.route = findRoute(entry.location.path());
    if (entry.route == nullptr)
        entry.error = QStringLiteral("no route for %1").arg(entry.location.path());
    return entry;
}

void AppRouter::go(const QString &location)
{
    // Resolved first, so the comparison uses the place after redirects. The whole text counts,
    // query included; when the bottom page stays, the new entry and its key are dropped.
    RouterEntry entry = resolve(location);
    // Going to the location at the bottom of the stack (a tap on the current tab, leaving a page pushed over it)
    // keeps that page as it is, scroll position and all; only the pages above it go.
    if (m_stack.constFirst().location == entry.location && m_stack.constFirst().route == entry.route) {
        if (m_stack.size() == 1)
            return;
        m_stack.resize(1);
    } else {
        m_stack = {std::move(entry)};
    }
    Q_EMIT changed();
}

void AppRouter::push(const QString &location)
{
    m_stack.append(resolve(location));
    Q_EMIT changed();
}

bool AppRouter::pop()
{
    if (!canPop())
        return false;
    m_stack.removeLast();
    Q_EMIT changed();
    return true;
}

void AppRouter::refresh()
{
    const RouterEntry &top = current();
    const std::optional<QString> next = m_redirect ? m_redirect(top.location.path()) : std::nullopt;
    // An answer equal to the current path means stay; going there would lose the query and the
    // pages below.
    if (next && *next != top.location.path())
        go(*next);
}

QString AppRouter::currentPath() const
{
    return m_stack.isEmpty() ? QString() : current().location.path();
}

void AppRouter::tapTab(int index)
{
    if (const std::optional<QString> path = tabPath(index))
        go(*path);
}

} // namespace tembrel
