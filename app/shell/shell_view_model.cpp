#include "shell/shell_view_model.h"

#include "shell/page_factory.h"

namespace tembrel {

ShellViewModel::ShellViewModel(std::shared_ptr<AppRouter> router, QObject *parent)
    : QObject(parent), _router(std::move(router)), _stack(new PageStackModel(this))
{
}

void ShellViewModel::show(const QList<RouterEntry> &entries, PageFactory &factory, bool animate)
{
    QStringList identities;
    for (const RouterEntry &entry : entries)
        identities.append(QString::number(entry.key));
    _stack->show(
        identities, [&](int index) { return factory.createPage(entries[index]); }, animate);
    const int tab = entries.isEmpty() ? 0 : shellTabIndex(entries.constLast().location.path());
    if (tab != _tabIndex) {
        _tabIndex = tab;
        Q_EMIT tabIndexChanged();
    }
}

} // namespace tembrel
