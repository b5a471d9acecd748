#include "features/onboarding/onboarding_view_model.h"

#include "core/routing/onboarding_flag.h"
#include "platform/providers/provider_container.h"

namespace tembrel {

OnboardingViewModel::OnboardingViewModel(PageContext context, QObject *parent)
    : PageViewModel(std::move(context), QStringLiteral("onboarding"), parent)
{
}

PageSpec OnboardingViewModel::spec()
{
    return {QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Features/Onboarding/OnboardingPage.qml")),
            [](PageContext context) { return std::make_unique<OnboardingViewModel>(std::move(context)); }};
}

void OnboardingViewModel::finish()
{
    run(container().read(onboardingCompleteSetterProvider)(true));
}

} // namespace tembrel
