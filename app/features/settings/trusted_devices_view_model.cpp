/*
 * Joins the page to its screen model: the screen model's snack bar texts go out through the page,
 * with settings as back fallback.
 */
#include "features/settings/trusted_devices_view_model.h"

namespace tembrel {

TrustedDevicesViewModel::TrustedDevicesViewModel(PageContext context, QObject *parent)
    : PageViewModel(std::move(context), QStringLiteral("trusted_devices"), parent), m_screen(container())
{
    connect(&m_screen, &TrustedDevicesScreenModel::snackBar, this, &PageViewModel::showSnackBar);
    setBackFallback(routePaths::settings); // it is opened from the settings
}

} // namespace tembrel
