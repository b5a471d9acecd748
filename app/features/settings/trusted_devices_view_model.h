#pragma once

#include "core/routing/page_view_model.h"

#include <QtQml/qqmlregistration.h>

namespace tembrel {

// The trusted devices screen. Until the screen is built its page shows the top bar only.
class TrustedDevicesViewModel : public PageViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page factory")

public:
    explicit TrustedDevicesViewModel(PageContext context, QObject *parent = nullptr);
    static PageSpec spec();
};

} // namespace tembrel
