#include "shell/root_navigation.h"

#include "shell/page_factory.h"
#include "shell/shell_view_model.h"

namespace tembrel {

namespace {

const QString kShell = QStringLiteral("shell");

bool inShell(const RouterEntry &entry)
{
    return entry.route != nullptr && entry.route->inShell;
}

} // namespace

RootNavigation::RootNavigation(std::shared_ptr<AppRouter> router, PageFactory &factory, QObject *parent)
    : QObject(parent), _router(std::move(router)), _factory(factory), _stack(new PageStackModel(this))
{
    connect(_router.get(), &AppRouter::changed, this, [this] { follow(true); });
    follow(false);
}

void RootNavigation::follow(bool animate)
{
    // One root page per outer entry, one per run of shell entries.
    QStringList identities;
    QList<QList<RouterEntry>> groups;
    for (const RouterEntry &entry : _router->stack()) {
        if (inShell(entry) && !groups.isEmpty() && inShell(groups.last().constFirst())) {
            groups.last().append(entry);
            continue;
        }
        identities.append(inShell(entry) ? kShell : QString::number(entry.key));
        groups.append({entry});
    }
    _stack->show(
        identities,
        [&](int index) {
            return identities[index] == kShell ? _factory.createShell(_router) : _factory.createPage(groups[index][0]);
        },
        animate);
    for (int index = 0; index < groups.size(); ++index) {
        if (identities[index] != kShell)
            continue;
        QQuickItem *page = _stack->pageAt(index);
        if (auto *shell = page != nullptr ? page->property("viewModel").value<ShellViewModel *>() : nullptr)
            shell->show(groups[index], _factory, animate);
    }
}

} // namespace tembrel
