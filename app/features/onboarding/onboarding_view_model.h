#pragma once

#include "core/routing/page_view_model.h"

#include <QtQml/qqmlregistration.h>

namespace tembrel {

// The first-start sequence. Finishing stores the onboarding flag, and the redirect then leads home. Until the
// screen is built its page offers the finish only.
class OnboardingViewModel : public PageViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page factory")

public:
    explicit OnboardingViewModel(PageContext context, QObject *parent = nullptr);
    static PageSpec spec();
    Q_INVOKABLE void finish();
};

} // namespace tembrel
