#include "features/settings/trusted_devices_view_model.h"

namespace tembrel {

TrustedDevicesViewModel::TrustedDevicesViewModel(PageContext context, QObject *parent)
    : PageViewModel(std::move(context), QStringLiteral("trusted_devices"), parent), _screen(container())
{
    connect(&_screen, &TrustedDevicesScreenModel::snackBar, this, &PageViewModel::showSnackBar);
}

PageSpec TrustedDevicesViewModel::spec()
{
    return {QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Features/Settings/TrustedDevicesPage.qml")),
            [](PageContext context) { return std::make_unique<TrustedDevicesViewModel>(std::move(context)); }};
}

} // namespace tembrel
