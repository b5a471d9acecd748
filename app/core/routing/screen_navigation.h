#pragma once

#include <QString>

#include <memory>

namespace tembrel {

// What a screen's own moves need of the router and the shared popup count. Tests give their own.
class ScreenNavigation
{
public:
    virtual ~ScreenNavigation() = default;

    virtual bool canPop() const = 0;
    virtual void pop() = 0;
    virtual void go(const QString &location) = 0;
    // The current location's path without its query; empty when it cannot be told.
    virtual QString currentPath() const = 0;
    // Open dialogs, sheets and menus.
    virtual int openPopupCount() const = 0;

    // Back to the page below, or to `fallback` when this is the only page.
    void popOr(const QString &fallback)
    {
        if (canPop())
            pop();
        else
            go(fallback);
    }
};

class AppRouter;

// The router and the process-wide popup count as a screen sees them.
std::shared_ptr<ScreenNavigation> routerNavigation(std::shared_ptr<AppRouter> router);

} // namespace tembrel
