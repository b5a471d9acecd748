#include "features/settings/settings_view_model.h"

#include "core/routing/route_table.h"

namespace tembrel {

SettingsViewModel::SettingsViewModel(PageContext context, SettingsTransfersHooks hooks, QObject *parent)
    : PageViewModel(std::move(context), QStringLiteral("settings"), parent), _appearance(container()),
      _device(container()), _transfers(container(), std::move(hooks)), _privacy(container())
{
    connect(&_transfers, &SettingsTransfersSection::snackBar, this, &PageViewModel::showSnackBar);
    connect(&_device, &SettingsDeviceSection::snackBar, this, &PageViewModel::showSnackBar);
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
