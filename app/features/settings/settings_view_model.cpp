/*
 * Builds the four settings sections on the page's container, relays their snack bar texts to the
 * page and pushes the routes of two subpages.
 */
#include "features/settings/settings_view_model.h"

#include "core/routing/routes.h"

namespace tembrel {

// The context has been moved into the base by the time the sections are built, hence container().
SettingsViewModel::SettingsViewModel(PageContext context, SettingsTransfersHooks hooks, QObject *parent)
    : PageViewModel(std::move(context), QStringLiteral("settings"), parent), m_appearance(container()),
      m_device(container()), m_transfers(container(), std::move(hooks)), m_privacy(container())
{
    for (SettingsSection *section :
         std::initializer_list<SettingsSection *>{&m_appearance, &m_device, &m_transfers, &m_privacy})
        connect(section, &SettingsSection::snackBar, this, &PageViewModel::showSnackBar);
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
