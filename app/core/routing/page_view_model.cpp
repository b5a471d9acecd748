#include "core/routing/page_view_model.h"

#include "platform/async/guard.h"
#include "platform/providers/provider_container.h"

namespace tembrel {

PageViewModel::PageViewModel(PageContext context, QString area, QObject *parent)
    : QObject(parent), _context(std::move(context)), _area(std::move(area)),
      _notices(_context.container->read(noticeBoardProvider))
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

void PageViewModel::setPillTopInset(qreal inset)
{
    if (inset == _pillTopInset)
        return;
    _pillTopInset = inset;
    Q_EMIT pillTopInsetChanged();
}

void PageViewModel::notify(const QString &message, Notice::Kind kind, const QString &detail)
{
    _notices->show({message, kind, detail, _pillTopInset});
}

void PageViewModel::showSnackBar(const QString &text)
{
    _notices->showSnackBar(text);
}

void PageViewModel::run(QCoro::Task<> action) const
{
    spawn(_area, std::move(action));
}

} // namespace tembrel
