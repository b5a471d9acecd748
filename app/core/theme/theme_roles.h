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
    QColor insetFill; // a recessed panel inside a card or dialog, such as a log
};

// The three themes' roles, each built once on first use.
const ThemeRoles &lightRoles();
const ThemeRoles &darkRoles();
const ThemeRoles &amoledRoles();

// The colours the shared views pick by brightness alone, so the AMOLED theme reads the dark column. Borders and
// secondary text are the theme's own roles; the views' card is the dark theme's in AMOLED too, and their error
// is the light theme's in every theme.
struct ViewPalette
{
    QColor accent;
    QColor error;
    QColor card;
    QColor primaryText;
    QColor mutedText;
    QColor accentTint;
    QColor selectedTabTint;
    QColor inverseSurface; // snack bars and notes set against the page: dark on light, light on dark
    QColor inverseText;
    QColor scrim; // the dim behind a modal popup
    QColor segmentTrack;
    QColor groupLabel;   // the caption over a settings group
    QColor pillFill;     // an unselected filter pill
    QColor swatchRing;   // the ring round the chosen colour swatch
    QColor backdropText; // text straight on a dimmed backdrop
    QColor divider;      // the faint line under a top bar
    QColor heroWash;     // the top of the home card's gradient: the card washed with the accent
    QColor hintFill;
    QColor rowTint;            // a file row
    QColor buttonShadow;       // below a raised button
    QColor floatingShadow;     // the outer layer below a floating pill
    QColor floatingShadowNear; // its inner layer
    QColor barShadow;          // above the tab bar
    QColor focusRing;          // round the control that has the keyboard focus, on pages, cards and tints alike
};

const ViewPalette &viewPalette(bool dark);

} // namespace tembrel
