#include "features/onboarding/onboarding_view_model.h"

#include "core/i18n/locale_settings.h"
#include "core/routing/onboarding_flag.h"
#include "core/routing/routes.h"
#include "i18n/translations.h"
#include "platform/providers/provider_container.h"

namespace tembrel {

OnboardingViewModel::OnboardingViewModel(PageContext context, QObject *parent)
    : PageViewModel(std::move(context), QStringLiteral("onboarding"), parent),
      m_screen(container(), container().read(onboardingCompleteSetterProvider), [this] { go(routePaths::home); })
{
    // A finish that could not be stored says so; the buttons come back for another try.
    connect(&m_screen, &OnboardingScreenModel::finishFailed, this,
            [this](const QString &error) { showSnackBar(t().common.error_unknown(error)); });
}

void OnboardingViewModel::finish()
{
    m_screen.finish();
}

} // namespace tembrel
