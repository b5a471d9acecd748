/*
 * Links the colour-scheme factory to the portal reader, which talks over the session bus.
 */
#include "platform/desktop/portal_color_scheme.h"
#include "platform/desktop/system_color_scheme.h"

namespace tembrel {

DesktopColorScheme *createSystemColorScheme(QObject *parent)
{
    return new PortalColorScheme(QDBusConnection::sessionBus(), parent);
}

} // namespace tembrel
