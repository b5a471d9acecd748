#include "platform/desktop/desktop_color_scheme.h"

namespace tembrel {

void DesktopColorScheme::setScheme(ColorScheme scheme)
{
    if (scheme == _scheme)
        return;
    _scheme = scheme;
    Q_EMIT changed(scheme);
}

} // namespace tembrel
