#pragma once

#include <QString>

namespace tembrel {

// What the automatic navigations need of a router: where it is, and the two moves.
class NavigationTarget
{
public:
    virtual ~NavigationTarget() = default;
    // The current location's path without its query. May throw when the router cannot tell.
    virtual QString currentPath() const = 0;
    virtual void go(const QString &location) = 0;
    virtual void push(const QString &location) = 0;
};

} // namespace tembrel
