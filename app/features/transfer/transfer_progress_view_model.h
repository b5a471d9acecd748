#pragma once

#include "core/routing/page_view_model.h"

#include <QtQml/qqmlregistration.h>

namespace tembrel {

// The transfer progress sheet. Until it is built its page shows a back button only.
class TransferProgressViewModel : public PageViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page factory")

public:
    explicit TransferProgressViewModel(PageContext context, QObject *parent = nullptr);
    static PageSpec spec();
};

} // namespace tembrel
