#pragma once

#include "core/routing/app_router.h"
#include "core/routing/location.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace tembrel {

class ProviderContainer;

// What the page factory hands to a screen's view model: the providers, the router and the location shown.
struct PageContext
{
    ProviderContainer *container = nullptr;
    std::shared_ptr<AppRouter> router;
    Location location;
};

// The base of every screen's view model: the moves a screen makes, and the guarded start of its actions.
class PageViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canPop READ canPop NOTIFY canPopChanged)

public:
    PageViewModel(PageContext context, QString area, QObject *parent = nullptr);

    bool canPop() const { return _context.router->canPop(); }
    // Back to the page below, or home when this is the only page.
    Q_INVOKABLE void back();
    Q_INVOKABLE void go(const QString &location);
    Q_INVOKABLE void push(const QString &location);

Q_SIGNALS:
    void canPopChanged();
    // A short notice for the application's snack bar.
    void snackBarRequested(const QString &text);

protected:
    ProviderContainer &container() const { return *_context.container; }
    AppRouter &router() const { return *_context.router; }
    const Location &location() const { return _context.location; }
    // Starts an action of the screen: a failure is logged under the screen's area and never ends the process.
    void run(QCoro::Task<> action) const;

private:
    PageContext _context;
    QString _area;
};

} // namespace tembrel
