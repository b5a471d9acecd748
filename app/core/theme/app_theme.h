#pragma once

#include <QColor>

namespace tembrel {

// The role colours from which each of the three themes is built.
struct ThemeRoles
{
    bool dark = false;
    QColor pageBackground;
    QColor surface;
    QColor card; // also dialogs, bottom sheets and input fills
    QColor primary;
    QColor onPrimary;
    QColor secondary; // also the primary container
    QColor secondaryContainer;
    QColor tertiaryContainer;
    QColor error;
    QColor border; // outline variant, card and input borders, dividers
    QColor text;
    QColor secondaryText;
    QColor switchTrackOff;
};

// The colours the shared views pick by brightness alone, so the AMOLED theme reads the dark column.
struct ViewPalette
{
    QColor accent;
    QColor error;
    QColor card;
    QColor border;
    QColor primaryText;
    QColor secondaryText;
    QColor mutedText;
    QColor accentTint;
    QColor selectedTabTint;
};

namespace AppTheme {
const ThemeRoles &light();
const ThemeRoles &dark();
const ThemeRoles &amoled();
} // namespace AppTheme

const ViewPalette &viewPalette(bool dark);

} // namespace tembrel
