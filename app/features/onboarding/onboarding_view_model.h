#pragma once

#include "core/routing/page_view_model.h"
#include "features/onboarding/onboarding_screen_model.h"

#include <QtQml/qqmlregistration.h>

namespace tembrel {

// The first-start sequence; the set-up slide's fields and the finish are on `screen`. Finishing stores the
// identity's fields and the onboarding flag, then goes home.
class OnboardingViewModel : public tembrel::PageViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page factory")
    Q_PROPERTY(tembrel::OnboardingScreenModel *screen READ screen CONSTANT)

public:
    explicit OnboardingViewModel(PageContext context, QObject *parent = nullptr);
    Q_INVOKABLE void finish();
    OnboardingScreenModel *screen() { return &m_screen; }

private:
    OnboardingScreenModel m_screen;
};

} // namespace tembrel
