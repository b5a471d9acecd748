/*
 * Binds the colour-scheme factory to the registry reader, which reads synchronously while being
 * constructed.
 */
#include "platform/desktop/registry_color_scheme.h"
#include "platform/desktop/system_color_scheme.h"

namespace tembrel {

DesktopColorScheme *createSystemColorScheme(QObject *parent)
{
    return new RegistryColorScheme(parent);
}

} // namespace tembrel
