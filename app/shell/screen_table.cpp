/*
 * Declares the application's places in one table and derives the router's routes, the shell's tabs
 * and the page lookup from it. Since all of them read the same rows, a path, its page and its view
 * model cannot drift apart. The order of the rows matters: routes and tabs come out in it. Helpers
 * build the rows for pushed pages and for tabs, and a template supplies the function that makes
 * each view model.
 */
#include "shell/screen_table.h"

#include "core/routing/screen_navigation.h"
#include "features/home/home_view_model.h"
#include "features/onboarding/onboarding_view_model.h"
#include "features/queue/queue_view_model.h"
#include "features/receive/receive_view_model.h"
#include "features/send/send_view_model.h"
#include "features/settings/licences_view_model.h"
#include "features/settings/settings_view_model.h"
#include "features/settings/trusted_devices_view_model.h"
#include "features/transfer/transfer_progress_view_model.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace tembrel {

namespace {

// A page of a feature's module, by its path below Tembrel/Features.
QUrl featurePage(const char *path)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Features/") + QLatin1String(path));
}

// A page pushed on the stack, over the shell.
Screen stackScreen(const QString &path, QUrl page, ViewModelMaker makeViewModel = {})
{
    // `false` places the route outside the shell, so it gets a root page of its own; the empty
    // last part is the tab it does not have.
    return {{path, false, RouteTransition::standard}, std::move(page), std::move(makeViewModel), {}};
}

// One of the shell's tabs, drawn with its icon and label.
Screen tabScreen(const QString &path, QUrl page, ViewModelMaker makeViewModel, ShellTab tab)
{
    // The tab transition set here is also what shellTabs() looks for, so it decides whether the
    // screen appears in the tab bar.
    return {{path, true, RouteTransition::tab}, std::move(page), std::move(makeViewModel), std::move(tab)};
}

// A view model made from its page's context; one that asks for its navigation gets the router's.
template <typename ViewModel> std::unique_ptr<PageViewModel> make(PageContext context)
{
    // Decided at compile time for each view model: one that can be built from the context alone
    // is, and any other must accept a navigation as its second argument or the table does not
    // compile.
    if constexpr (std::is_constructible_v<ViewModel, PageContext>) {
        return std::make_unique<ViewModel>(std::move(context));
    } else {
        // The router is copied out first because the order in which arguments are evaluated is not
        // fixed: reading context.router in the same call that moves the context could find it
        // already empty.
        std::shared_ptr<AppRouter> router = context.router;
        return std::make_unique<ViewModel>(std::move(context), routerNavigation(std::move(router)));
    }
}

} // namespace

std::span<const Screen> screenTable()
{
    // Built once, on the first call, and kept until the program ends, so spans and pointers into
    // it stay valid. The size is written out and must grow with a new row; more rows than it
    // allows do not compile.
    static const std::array<Screen, 11> table{{
        stackScreen(routePaths::loading, QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Shell/SplashPage.qml"))),
        stackScreen(routePaths::onboarding, featurePage("Onboarding/OnboardingPage.qml"), make<OnboardingViewModel>),
        {{routePaths::shellRoot, true, RouteTransition::none}, {}, {}, {}}, // always redirected home
        tabScreen(routePaths::home, featurePage("Home/HomePage.qml"), make<HomeViewModel>,
                  {QStringLiteral("home"), [](const Translations &texts) { return texts.common.navbar_home; }}),
        tabScreen(
            routePaths::queue, featurePage("Queue/QueuePage.qml"), make<QueueViewModel>,
            {QStringLiteral("transfers"), [](const Translations &texts) { return texts.common.navbar_transfers; }}),
        tabScreen(routePaths::settings, featurePage("Settings/SettingsPage.qml"), make<SettingsViewModel>,
                  {QStringLiteral("settings"), [](const Translations &texts) { return texts.common.navbar_settings; }}),
        stackScreen(routePaths::send, featurePage("Send/SendPage.qml"), make<SendViewModel>),
        stackScreen(routePaths::receive, featurePage("Receive/ReceivePage.qml"), make<ReceiveViewModel>),
        stackScreen(routePaths::trustedDevices, featurePage("Settings/TrustedDevicesPage.qml"),
                    make<TrustedDevicesViewModel>),
        stackScreen(routePaths::licences, featurePage("Settings/LicencesPage.qml"), make<LicencesViewModel>),
        stackScreen(routePaths::transfer, featurePage("Transfer/TransferProgressPage.qml"),
                    make<TransferProgressViewModel>),
    }};
    return table;
}

const Screen *findScreen(const QString &path)
{
    // The path must equal the declared one exactly, so callers pass the route's own path and not
    // the location being visited. The lambda returns a reference to spare a string copy per row.
    const auto found = std::ranges::find(screenTable(), path,
                                         [](const Screen &screen) -> const QString & { return screen.route.path; });
    // Both calls give spans over the same array, which is what makes comparing with this end
    // valid.
    return found != screenTable().end() ? &*found : nullptr;
}

std::vector<RouteEntry> shellRoutes()
{
    std::vector<RouteEntry> routes;
    for (const Screen &screen : screenTable())
        routes.push_back(screen.route);
    return routes;
}

std::vector<ShellTab> shellTabs()
{
    std::vector<ShellTab> tabs;
    for (const Screen &screen : screenTable()) {
        // Chosen by transition and not by being in the shell: "/" is in the shell too but has no
        // tab to draw. What remains is home, transfers and settings.
        if (screen.route.transition == RouteTransition::tab)
            tabs.push_back(screen.tab);
    }
    return tabs;
}

} // namespace tembrel
