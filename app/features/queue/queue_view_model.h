#pragma once

#include "core/routing/page_view_model.h"

#include <QtQml/qqmlregistration.h>

namespace tembrel {

// The transfer queue screen. Until the screen is built its page shows the top bar only.
class QueueViewModel : public PageViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page factory")

public:
    explicit QueueViewModel(PageContext context, QObject *parent = nullptr);
    static PageSpec spec();
};

} // namespace tembrel
