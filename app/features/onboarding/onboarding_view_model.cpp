#include "features/onboarding/onboarding_view_model.h"

#include "core/routing/onboarding_flag.h"
#include "core/routing/route_table.h"
#include "platform/providers/provider_container.h"

namespace tembrel {

OnboardingViewModel::OnboardingViewModel(PageContext context, QObject *parent)
    : PageViewModel(std::move(context), QStringLiteral("onboarding"), parent),
      _screen(container(), container().read(onboardingCompleteSetterProvider), [this] { go(routePaths::home); })
{
}

void OnboardingViewModel::finish()
{
    _screen.finish();
}

} // namespace tembrel
