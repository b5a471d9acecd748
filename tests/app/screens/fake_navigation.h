#pragma once

#include "core/routing/page_view_model.h"
#include "core/routing/screen_navigation.h"

#include <QStringList>

namespace tembrel::test {

// A router as a stack of paths: go replaces it, pop takes the top; every move is recorded.
struct FakeNavigation final : ScreenNavigation
{
    explicit FakeNavigation(QStringList stack = {QStringLiteral("/home")}) : stack(std::move(stack)) {}

    bool canPop() const override { return stack.size() > 1; }
    void pop() override
    {
        stack.removeLast();
        moves.append(QStringLiteral("pop"));
    }
    void go(const QString &location) override
    {
        stack = {location};
        moves.append(QStringLiteral("go ") + location);
    }
    QString currentPath() const override { return stack.isEmpty() ? QString() : stack.constLast(); }
    int openPopupCount() const override { return popups; }

    QStringList stack;
    QStringList moves;
    int popups = 0;
};

// What the page factory hands a view model, over a router of its own that the screens under test never move:
// their moves go to a FakeNavigation.
inline PageContext pageContext(ProviderContainer &container)
{
    return PageContext{&container,
                       std::make_shared<AppRouter>(std::vector<RouteEntry>(), nullptr, QStringLiteral("/home")),
                       Location::parse(QStringLiteral("/home"))};
}

} // namespace tembrel::test
