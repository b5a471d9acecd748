#include "features/settings/settings_view_model.h"

#include "core/routing/routes.h"

namespace tembrel {

SettingsViewModel::SettingsViewModel(PageContext context, SettingsTransfersHooks hooks, QObject *parent)
    : PageViewModel(std::move(context), QStringLiteral("settings"), parent), m_appearance(container()),
      m_device(container()), m_transfers(container(), std::move(hooks)), m_privacy(container())
{
    connect(&m_transfers, &SettingsTransfersSection::snackBar, this, &PageViewModel::showSnackBar);
    connect(&m_device, &SettingsDeviceSection::snackBar, this, &PageViewModel::showSnackBar);
}

void SettingsViewModel::openTrustedDevices()
{
    push(routePaths::trustedDevices);
}

void SettingsViewModel::openLicences()
{
    push(routePaths::licences);
}

} // namespace tembrel
