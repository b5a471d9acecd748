/*
 * Answers both background providers with fixed values: a default status that asks for no setup,
 * given after one co_await, and false for the transfer service.
 */
#include "core/services/background/background_setup.h"

#include "platform/async/next_turn.h"

namespace tembrel {

const FutureProvider<BackgroundStatus> backgroundSetupProvider(
    [](const Ref &) -> QCoro::Task<BackgroundStatus> {
        co_await nextTurn();
        co_return BackgroundStatus{};
    },
    QStringLiteral("backgroundSetup"));

const Provider<bool> foregroundTransferServiceProvider([](const Ref &) { return false; },
                                                       QStringLiteral("foregroundTransferService"));

} // namespace tembrel
