#pragma once

#include "core/routing/app_router.h"
#include "shell/page_stack_model.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tembrel {

class PageFactory;

// The shell page's view model: the pages of the three main tabs under the tab bar, the selected tab, and taps.
class ShellViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the navigation")
    Q_PROPERTY(tembrel::PageStackModel *stack READ stack CONSTANT)
    Q_PROPERTY(int tabIndex READ tabIndex NOTIFY tabIndexChanged)
    // The tab bar's tabs in order, each {icon (a name of Icons), label}. A plain variant, as QML tooling knows no
    // members of a list's maps.
    Q_PROPERTY(QVariant tabs READ tabs NOTIFY tabsChanged)

public:
    explicit ShellViewModel(std::shared_ptr<AppRouter> router, QObject *parent = nullptr);

    PageStackModel *stack() const { return m_stack; }
    int tabIndex() const { return m_tabIndex; }
    QVariant tabs() const;
    Q_INVOKABLE void tapTab(int index) { m_router->tapTab(index); }

    // Shows these entries of the router's stack, all of them shell routes.
    void show(const QList<RouterEntry> &entries, PageFactory &factory, bool animate);

Q_SIGNALS:
    void tabIndexChanged();
    void tabsChanged();

private:
    std::shared_ptr<AppRouter> m_router;
    PageStackModel *m_stack;
    int m_tabIndex = 0;
};

} // namespace tembrel
