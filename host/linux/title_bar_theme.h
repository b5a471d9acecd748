#pragma once

#include "platform/desktop/desktop_color_scheme.h"

class QWindow;

namespace tembrel::host {

// Asks the window manager for a dark or a light title bar. On X11 that is the window's _GTK_THEME_VARIANT
// property ("dark" or "light"), which the common window managers read; with no preference the property goes and
// the window manager's own look applies. Elsewhere (Wayland, offscreen) the window manager decides alone and
// nothing is done.
void applyTitleBarTheme(QWindow &window, ColorScheme scheme);

} // namespace tembrel::host
