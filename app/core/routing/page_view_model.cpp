/*
 * Gives a screen's view model its moves, notices and guarded actions by passing them on to the
 * router, the notice board and spawn(). The view model shares ownership of the router, and each
 * router change is announced as canPopChanged, even when the answer stays the same.
 */
#include "core/routing/page_view_model.h"

#include "core/services/preferences/display_preferences.h"
#include "platform/async/guard.h"
#include "platform/providers/provider_container.h"

#include <algorithm>

namespace tembrel {

// m_context is declared before m_notices, so it is already filled when the container is read from
// it; the parameter has been moved from by then.
PageViewModel::PageViewModel(PageContext context, QString area, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_area(std::move(area)),
      m_notices(m_context.container->read(noticeBoardProvider))
{
    connect(m_context.router.get(), &AppRouter::changed, this, &PageViewModel::canPopChanged);
}

bool PageViewModel::onRouterStack() const
{
    // Compared by key, as the same location can be on the stack twice. The router's keys start at
    // 1, so key 0 matches no entry.
    return std::ranges::any_of(m_context.router->stack(),
                               [this](const RouterEntry &entry) { return entry.key == m_context.entryKey; });
}

void PageViewModel::back()
{
    if (!m_context.router->pop())
        m_context.router->go(m_backFallback);
}

void PageViewModel::go(const QString &location)
{
    m_context.router->go(location);
}

void PageViewModel::push(const QString &location)
{
    m_context.router->push(location);
}

void PageViewModel::toggleTheme()
{
    run(container().notifier(themeModeProvider)->toggle());
}

void PageViewModel::setPillTopInset(qreal inset)
{
    if (inset == m_pillTopInset)
        return;
    m_pillTopInset = inset;
    Q_EMIT pillTopInsetChanged();
}

void PageViewModel::notify(const QString &message, Notice::Kind kind, const QString &detail)
{
    m_notices->show({message, kind, detail, m_pillTopInset});
}

void PageViewModel::showSnackBar(const QString &text)
{
    m_notices->showSnackBar(text);
}

void PageViewModel::run(QCoro::Task<> action) const
{
    spawn(m_area, std::move(action));
}

} // namespace tembrel
