#include "shell/screen_table.h"

#include "core/routing/route_table.h"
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

#include <array>
#include <type_traits>

namespace tembrel {

namespace {

// A page of a feature's module, by its path below Tembrel/Features.
QUrl featurePage(const char *path)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Features/") + QLatin1String(path));
}

// A view model made from its page's context; one that asks for its navigation gets the router's.
template <typename ViewModel> std::unique_ptr<PageViewModel> make(PageContext context)
{
    if constexpr (std::is_constructible_v<ViewModel, PageContext>) {
        return std::make_unique<ViewModel>(std::move(context));
    } else {
        std::shared_ptr<AppRouter> router = context.router;
        return std::make_unique<ViewModel>(std::move(context), routerNavigation(std::move(router)));
    }
}

} // namespace

std::span<const Screen> screenTable()
{
    static const std::array<Screen, 9> table{{
        {routePaths::onboarding, featurePage("Onboarding/OnboardingPage.qml"), make<OnboardingViewModel>},
        {routePaths::home, featurePage("Home/HomePage.qml"), make<HomeViewModel>},
        {routePaths::queue, featurePage("Queue/QueuePage.qml"), make<QueueViewModel>},
        {routePaths::settings, featurePage("Settings/SettingsPage.qml"), make<SettingsViewModel>},
        {routePaths::send, featurePage("Send/SendPage.qml"), make<SendViewModel>},
        {routePaths::receive, featurePage("Receive/ReceivePage.qml"), make<ReceiveViewModel>},
        {routePaths::trustedDevices, featurePage("Settings/TrustedDevicesPage.qml"), make<TrustedDevicesViewModel>},
        {routePaths::licences, featurePage("Settings/LicencesPage.qml"), make<LicencesViewModel>},
        {routePaths::transfer, featurePage("Transfer/TransferProgressPage.qml"), make<TransferProgressViewModel>},
    }};
    return table;
}

const Screen *findScreen(const QString &path)
{
    for (const Screen &screen : screenTable())
        if (screen.path == path)
            return &screen;
    return nullptr;
}

} // namespace tembrel
