/*
 * Supplies the shell page with its tab bar and with the stack of pages inside it. The navigation
 * calls show() with one run of shell entries; pages are matched by entry key, and the last entry
 * decides which tab is marked.
 */
#include "shell/shell_view_model.h"

#include "core/i18n/locale_settings.h"
#include "shell/page_factory.h"
#include "shell/screen_table.h"

namespace tembrel {

ShellViewModel::ShellViewModel(std::shared_ptr<AppRouter> router, QObject *parent)
    : QObject(parent), m_router(std::move(router)), m_stack(new PageStackModel(this))
{
    // Labels are looked up on each read of tabs(), so announcing a change is enough to bring in
    // the new language.
    connect(&LocaleSettings::instance(), &LocaleSettings::providerTableChanged, this, &ShellViewModel::tabsChanged);
}

QVariant ShellViewModel::tabs() const
{
    const Translations &texts = LocaleSettings::instance().providerTable();
    QVariantList tabs;
    for (const ShellTab &tab : shellTabs())
        tabs.append(QVariantMap{{QStringLiteral("icon"), tab.icon}, {QStringLiteral("label"), tab.label(texts)}});
    return tabs;
}

void ShellViewModel::show(const QList<RouterEntry> &entries, PageFactory &factory, bool animate)
{
    QStringList identities;
    for (const RouterEntry &entry : entries)
        identities.append(QString::number(entry.key));
    m_stack->show(
        identities, [&](int index) { return factory.createPage(entries[index]); }, animate);
    // Taken from the top entry, whose page is the one in view; an empty run falls back to the
    // first tab.
    const int tab = entries.isEmpty() ? 0 : m_router->tabIndex(entries.constLast().location.path());
    if (tab != m_tabIndex) {
        m_tabIndex = tab;
        Q_EMIT tabIndexChanged();
    }
}

} // namespace tembrel
