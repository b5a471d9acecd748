#pragma once

#include "core/theme/theme_roles.h"

namespace tembrel {

// The colours a theme change shows at `progress` (0 gives `from`, 1 gives `to` exactly), each channel, alpha
// included, moved in a straight line. The brightness is the target's throughout.
QColor blendColour(const QColor &from, const QColor &to, qreal progress);
// `colour` with its alpha replaced by `alpha` (0 to 1): a wash, a tint or a shadow of a theme colour.
QColor withAlpha(QColor colour, qreal alpha);
ThemeRoles blendRoles(const ThemeRoles &from, const ThemeRoles &to, qreal progress);
ViewPalette blendPalette(const ViewPalette &from, const ViewPalette &to, qreal progress);

} // namespace tembrel
