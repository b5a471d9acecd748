/*
 * Wraps the router behind the ScreenNavigation interface and adds the count of open popups. The
 * adapter shares ownership of the router, which must not be null, as the methods dereference it
 * unchecked.
 */
#include "core/routing/screen_navigation.h"

#include "core/routing/app_router.h"
#include "core/widgets/popup_count.h"

#include <exception>

namespace tembrel {

namespace {

class RouterNavigation final : public ScreenNavigation
{
public:
    explicit RouterNavigation(std::shared_ptr<AppRouter> router) : m_router(std::move(router)) {}

    bool canPop() const override { return m_router->canPop(); }
    void pop() override { m_router->pop(); }
    void go(const QString &location) override { m_router->go(location); }
    QString currentPath() const override
    {
        try {
            return m_router->currentPath();
        } catch (const std::exception &) {
            return {};
        }
    }
    // The qualified name reaches the free function; unqualified, it would find this method and
    // call itself without end.
    int openPopupCount() const override { return tembrel::openPopupCount(); }

private:
    std::shared_ptr<AppRouter> m_router;
};

} // namespace

std::shared_ptr<ScreenNavigation> routerNavigation(std::shared_ptr<AppRouter> router)
{
    return std::make_shared<RouterNavigation>(std::move(router));
}

} // namespace tembrel
