#pragma once

#include "core/routing/page_view_model.h"
#include "features/settings/trusted_devices_screen_model.h"

#include <QtQml/qqmlregistration.h>

namespace tembrel {

// The trusted devices screen; its list and the revoke are on `screen`.
class TrustedDevicesViewModel : public tembrel::PageViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page factory")
    Q_PROPERTY(tembrel::TrustedDevicesScreenModel *screen READ screen CONSTANT)

public:
    explicit TrustedDevicesViewModel(PageContext context, QObject *parent = nullptr);
    TrustedDevicesScreenModel *screen() { return &m_screen; }

private:
    TrustedDevicesScreenModel m_screen;
};

} // namespace tembrel
