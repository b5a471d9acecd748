#pragma once

#include "platform/providers/async_value.h"
#include "platform/providers/providers.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace tembrel {

inline const QString kOnboardingCompleteKey = QStringLiteral("tembrel.onboarding.complete");

// Whether onboarding has been completed: the stored flag, false when absent.
extern const FutureProvider<bool> onboardingCompleteProvider;

// Stores the flag, waits for the write, then reloads onboardingCompleteProvider.
using OnboardingCompleteSetter = std::function<QCoro::Task<>(bool)>;
extern const Provider<OnboardingCompleteSetter> onboardingCompleteSetterProvider;

// Where a navigation to `path` (no query) goes instead, given the flag as it stands: nowhere while the first
// load runs; "/home" from "/onboarding" and "/loading" once complete; "/onboarding" from anywhere else until
// complete. A failed load counts as not complete, unless a previous value is still held.
std::optional<QString> redirectForOnboarding(const AsyncValue<bool> &flag, const QString &path);

} // namespace tembrel
