#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tembrel {

// The pages one stack view shows, in order, owned here. A new list keeps the pages of the longest common prefix
// (by identity) and makes the rest; the pages that leave are deleted once the view has finished moving them out
// (releaseRetired), since a stack view never deletes items it was handed as instances.
class PageStackModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the navigation")

public:
    using PageMaker = std::function<QQuickItem *(int index)>;

    explicit PageStackModel(QObject *parent = nullptr);
    ~PageStackModel() override;

    // Shows pages with these identities; `make` is called for each index past the kept prefix.
    void show(const QStringList &identities, const PageMaker &make, bool animate);

    int size() const { return static_cast<int>(m_pages.size()); }
    QQuickItem *pageAt(int index) const { return m_pages.value(index).item; }
    // The page items in order, as a JavaScript array. A plain variant, as QML tooling knows no array methods
    // on a QVariantList.
    Q_INVOKABLE QVariant pageItems() const;
    // Deletes the pages that have left the stack; the view calls it whenever it is not moving pages.
    Q_INVOKABLE void releaseRetired();

Q_SIGNALS:
    // The first `keep` pages stay, the view shows pageItems() from there on.
    void pagesChanged(int keep, bool animate);

private:
    struct Page
    {
        QString identity;
        QPointer<QQuickItem> item;
    };
    QList<Page> m_pages;
    QList<QPointer<QQuickItem>> m_retired;
};

} // namespace tembrel
