#pragma once

#include "core/routing/page_view_model.h"

#include <QtQml/qqmlregistration.h>

namespace tembrel {

// The consent screen shown while senders wait for an answer. Until the screen is built its page shows the top bar
// and the waiting text.
class ReceiveViewModel : public PageViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page factory")

public:
    explicit ReceiveViewModel(PageContext context, QObject *parent = nullptr);
    static PageSpec spec();
};

} // namespace tembrel
