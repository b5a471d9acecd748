/*
 * Swaps one list of pages for another while the view may still be moving the old ones. show()
 * keeps the common prefix, retires the rest, makes the new pages and then signals; the view later
 * calls releaseRetired() to have the retired pages deleted.
 */
#include "shell/page_stack_model.h"

namespace tembrel {

PageStackModel::PageStackModel(QObject *parent) : QObject(parent)
{
}

PageStackModel::~PageStackModel()
{
    for (const Page &page : std::as_const(m_pages))
        delete page.item;
    for (const QPointer<QQuickItem> &item : std::as_const(m_retired))
        delete item;
}

void PageStackModel::show(const QStringList &identities, const PageMaker &make, bool animate)
{
    // From 1, 2, 3 to 1, 2, 4 keep becomes 2: page 3 is retired and only index 2 is made.
    int keep = 0;
    while (keep < m_pages.size() && keep < identities.size() && m_pages[keep].identity == identities[keep])
        ++keep;
    if (keep == m_pages.size() && keep == identities.size())
        return;
    for (int index = keep; index < m_pages.size(); ++index)
        m_retired.append(m_pages[index].item);
    m_pages.resize(keep);
    for (int index = keep; index < identities.size(); ++index)
        m_pages.append({identities[index], make(index)});
    // Sent last, so that pageItems() already gives the new list to whoever handles it.
    Q_EMIT pagesChanged(keep, animate);
}

QVariant PageStackModel::pageItems() const
{
    QVariantList items;
    for (const Page &page : m_pages)
        items.append(QVariant::fromValue(page.item.data()));
    return items;
}

void PageStackModel::releaseRetired()
{
    // The pointers are QPointers, so an item deleted elsewhere reads as null and is skipped.
    for (const QPointer<QQuickItem> &item : std::as_const(m_retired))
        if (item)
            item->deleteLater();
    m_retired.clear();
}

} // namespace tembrel
