#include "core/routing/page_view_model.h"

#include "platform/async/guard.h"

namespace tembrel {

PageViewModel::PageViewModel(PageContext context, QString area, QObject *parent)
    : QObject(parent), _context(std::move(context)), _area(std::move(area))
{
    connect(_context.router.get(), &AppRouter::changed, this, &PageViewModel::canPopChanged);
}

void PageViewModel::back()
{
    if (!_context.router->pop())
        _context.router->go(_backFallback);
}

void PageViewModel::go(const QString &location)
{
    _context.router->go(location);
}

void PageViewModel::push(const QString &location)
{
    _context.router->push(location);
}

void PageViewModel::run(QCoro::Task<> action) const
{
    spawn(_area, std::move(action));
}

} // namespace tembrel
