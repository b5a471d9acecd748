#include "shell/shell_view_model.h"

#include "shell/page_factory.h"

namespace tembrel {

ShellViewModel::ShellViewModel(std::shared_ptr<AppRouter> router, QObject *parent)
    : QObject(parent), m_router(std::move(router)), m_stack(new PageStackModel(this))
{
}

void ShellViewModel::show(const QList<RouterEntry> &entries, PageFactory &factory, bool animate)
{
    QStringList identities;
    for (const RouterEntry &entry : entries)
        identities.append(QString::number(entry.key));
    m_stack->show(
        identities, [&](int index) { return factory.createPage(entries[index]); }, animate);
    const int tab = entries.isEmpty() ? 0 : shellTabIndex(entries.constLast().location.path());
    if (tab != m_tabIndex) {
        m_tabIndex = tab;
        Q_EMIT tabIndexChanged();
    }
}

} // namespace tembrel
