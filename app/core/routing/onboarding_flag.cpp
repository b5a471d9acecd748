/*
 * Loads and stores the onboarding flag and derives the router's redirect from it. The setter
 * writes first and then invalidates the loading provider, so the next value comes from the store;
 * redirectForOnboarding() maps a flag state and a path to a destination.
 */
#include "core/routing/onboarding_flag.h"

#include "core/routing/routes.h"
#include "core/utils/store_providers.h"
#include "platform/async/next_turn.h"
#include "platform/log/log.h"
#include "platform/providers/provider_container.h"

namespace tembrel {

const FutureProvider<bool> onboardingCompleteProvider(
    [](Ref ref) -> QCoro::Task<bool> {
        const auto store = ref.read(settingsStoreProvider);
        // Read in a later turn, as any stored preference, so the first screen is the loading page.
        co_await nextTurn();
        co_return store->getBool(kOnboardingCompleteKey).value_or(false);
    },
    QStringLiteral("onboardingComplete"));

const Provider<OnboardingCompleteSetter> onboardingCompleteSetterProvider(
    [](const Ref &ref) -> OnboardingCompleteSetter {
        const auto store = ref.read(settingsStoreProvider);
        return [store, ref](bool complete) -> QCoro::Task<> {
            const Ref owner = ref; // the lambda may be gone once the write has been awaited
            co_await store->setBool(kOnboardingCompleteKey, complete);
            // The setter's provider may have been rebuilt or dropped during the write; a Ref that
            // is no longer current is left alone.
            if (owner.isCurrent())
                owner.invalidate(onboardingCompleteProvider);
        };
    },
    QStringLiteral("onboardingCompleteSetter"));

std::optional<QString> redirectForOnboarding(const AsyncValue<bool> &flag, const QString &path)
{
    if (!flag.hasValue() && !flag.hasError())
        return std::nullopt;
    if (flag.hasError())
        logLine(QStringLiteral("router"), QStringLiteral("onboarding prefs load failed: ") + flag.errorText());
    const bool complete = flag.valueOr(false);
    // Answers settle when asked again: once complete, "/loading" gives "/home" and "/home" gives
    // none; before that, "/home" gives "/onboarding", which gives none. Otherwise the router would
    // run into its redirect limit.
    if (complete && (path == routePaths::onboarding || path == routePaths::loading))
        return routePaths::home;
    if (complete || path == routePaths::onboarding)
        return std::nullopt;
    return routePaths::onboarding;
}

} // namespace tembrel
