#include "shell/page_stack_model.h"

namespace tembrel {

PageStackModel::PageStackModel(QObject *parent) : QObject(parent)
{
}

PageStackModel::~PageStackModel()
{
    for (const Page &page : std::as_const(_pages))
        delete page.item;
    for (const QPointer<QQuickItem> &item : std::as_const(_retired))
        delete item;
}

void PageStackModel::show(const QStringList &identities, const PageMaker &make, bool animate)
{
    int keep = 0;
    while (keep < _pages.size() && keep < identities.size() && _pages[keep].identity == identities[keep])
        ++keep;
    if (keep == _pages.size() && keep == identities.size())
        return;
    for (int index = keep; index < _pages.size(); ++index)
        _retired.append(_pages[index].item);
    _pages.resize(keep);
    for (int index = keep; index < identities.size(); ++index)
        _pages.append({identities[index], make(index)});
    Q_EMIT pagesChanged(keep, animate);
}

QVariant PageStackModel::pageItems() const
{
    QVariantList items;
    for (const Page &page : _pages)
        items.append(QVariant::fromValue(page.item.data()));
    return items;
}

void PageStackModel::releaseRetired()
{
    for (const QPointer<QQuickItem> &item : std::as_const(_retired))
        if (item)
            item->deleteLater();
    _retired.clear();
}

} // namespace tembrel
