#pragma once

#include "platform/desktop/desktop_color_scheme.h"

namespace tembrel {

// The reader of this platform's colour-scheme preference: the desktop portal here, the user's app theme in the
// registry on Windows. Owned by `parent`.
DesktopColorScheme *createSystemColorScheme(QObject *parent);

} // namespace tembrel
