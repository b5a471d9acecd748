/*
 * Translates the router's flat stack into root pages each time the router changes. follow() first
 * groups the entries and lets the page stack model keep or make the root pages, then hands each
 * shell page the entries of its run. That second step is needed even when the root pages stay the
 * same, as on a change of tab.
 */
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
    : QObject(parent), m_router(std::move(router)), m_factory(factory), m_stack(new PageStackModel(this))
{
    connect(m_router.get(), &AppRouter::changed, this, [this] { follow(true); });
    follow(false);
}

void RootNavigation::follow(bool animate)
{
    // One root page per outer entry, one per run of shell entries.
    QStringList identities;
    QList<QList<RouterEntry>> groups;
    for (const RouterEntry &entry : m_router->stack()) {
        // Only neighbouring shell entries are joined: home, settings, then send with key 3 give
        // "shell" and "3", while home, send, home would give two shell pages around one outer
        // page.
        if (inShell(entry) && !groups.isEmpty() && inShell(groups.last().constFirst())) {
            groups.last().append(entry);
            continue;
        }
        identities.append(inShell(entry) ? kShell : QString::number(entry.key));
        groups.append({entry});
    }
    m_stack->show(
        identities,
        [&](int index) {
            return identities[index] == kShell ? m_factory.createShell(m_router)
                                               : m_factory.createPage(groups[index][0]);
        },
        animate);
    for (int index = 0; index < groups.size(); ++index) {
        if (identities[index] != kShell)
            continue;
        // If the shell could not be made, an error view stands in its place; it has no
        // ShellViewModel, the cast gives null and the tabs are skipped.
        QQuickItem *page = m_stack->pageAt(index);
        if (auto *shell = page != nullptr ? page->property("viewModel").value<ShellViewModel *>() : nullptr)
            shell->show(groups[index], m_factory, animate);
    }
}

} // namespace tembrel
