#pragma once

#include "core/routing/app_router.h"
#include "shell/page_stack_model.h"

#include <QObject>

#include <memory>

namespace tembrel {

class PageFactory;

// Keeps the root stack view in step with the router: every outer route is a page of its own, and each run of
// shell routes shares one shell page, which keeps its tab bar while its tabs change.
class RootNavigation : public QObject
{
    Q_OBJECT

public:
    RootNavigation(std::shared_ptr<AppRouter> router, PageFactory &factory, QObject *parent = nullptr);

    PageStackModel *stack() const { return m_stack; }

private:
    void follow(bool animate);

    std::shared_ptr<AppRouter> m_router;
    PageFactory &m_factory;
    PageStackModel *m_stack;
};

} // namespace tembrel
