#pragma once

#include "core/routing/location.h"
#include "core/routing/navigation_target.h"
#include "core/routing/routes.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tembrel {

// One page of the router's stack. `route` (one of the router's own) is null when the location matches no route or its
// redirects did not settle; `error` then says why, for the router's own error page.
struct RouterEntry
{
    quint64 key = 0; // unique for the router's life: a page is kept while its entry is
    Location location;
    const RouteEntry *route = nullptr;
    QString error;
};

// The application's places as a stack of locations over the routes it is given (paths match exactly; the
// application's are the shell's, tests give their own): go replaces the whole stack (keeping the bottom page when
// it is already at that location), push adds a page above the current one, pop removes the top page. Every move runs
// the redirect rule first (at most kRedirectLimit redirects in a row), and refresh() runs it again for the current
// location. Knows nothing of the views that show it: they follow `changed`. Event-loop thread only.
class AppRouter : public QObject, public NavigationTarget
{
    Q_OBJECT

public:
    static constexpr int kRedirectLimit = 5;

    // The redirect of a path (query excluded): the path to go to instead, or none to stay.
    using Redirect = std::function<std::optional<QString>(const QString &path)>;

    AppRouter(std::vector<RouteEntry> routes, Redirect redirect, const QString &initialLocation = routePaths::loading,
              QObject *parent = nullptr);

    void go(const QString &location) override;
    void push(const QString &location) override;
    // Removes the top page; false (and nothing changes) when it is the only one.
    bool pop();
    bool canPop() const { return m_stack.size() > 1; }
    // Runs the redirect again for the current location; a different result replaces the stack.
    void refresh();

    QString currentPath() const override;
    const RouterEntry &current() const { return m_stack.constLast(); }
    const QList<RouterEntry> &stack() const { return m_stack; }

    // The route of a path (no query), or null when none matches.
    const RouteEntry *findRoute(const QString &path) const;

    // The shell's tabs are the routes that come in as tabs, in their order. The tab of a path: the first tab's for a
    // path that begins with no other tab's path.
    int tabIndex(const QString &path) const;
    // Where a tap on a tab leads; none for an index that is no tab.
    std::optional<QString> tabPath(int index) const;
    // What a tap on a shell tab does: go to the tab's path (again when it is current); nothing for other indexes.
    void tapTab(int index);

Q_SIGNALS:
    void changed();

private:
    RouterEntry resolve(const QString &location);

    std::vector<RouteEntry> m_routes; // never changed: the stack's entries point into it
    QStringList m_tabs;               // the paths of the tab routes, in order
    Redirect m_redirect;
    QList<RouterEntry> m_stack;
    quint64 m_nextKey = 1;
};

} // namespace tembrel
