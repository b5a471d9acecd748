/*
 * Mixes two colours, or two whole sets of theme colours, at a given progress. The set versions
 * walk a list of member pointers and send each listed colour through blendColour. Progress at or
 * beyond either end returns the matching input itself, so a finished blend carries no rounding
 * error.
 */
#include "core/theme/theme_blend.h"

#include <array>

namespace tembrel {

namespace {

// A colour added to ThemeRoles must be listed here too, or it would jump to the target's value on
// the first step past 0 instead of moving gradually.
constexpr std::array kRoleColours = {
    &ThemeRoles::pageBackground,
    &ThemeRoles::surface,
    &ThemeRoles::card,
    &ThemeRoles::primary,
    &ThemeRoles::onPrimary,
    &ThemeRoles::secondary,
    &ThemeRoles::secondaryContainer,
    &ThemeRoles::tertiaryContainer,
    &ThemeRoles::error,
    &ThemeRoles::border,
    &ThemeRoles::text,
    &ThemeRoles::secondaryText,
    &ThemeRoles::switchTrackOff,
    &ThemeRoles::insetFill,
};

// The same holds for colours added to ViewPalette.
constexpr std::array kPaletteColours = {
    &ViewPalette::accent,
    &ViewPalette::error,
    &ViewPalette::card,
    &ViewPalette::primaryText,
    &ViewPalette::mutedText,
    &ViewPalette::accentTint,
    &ViewPalette::selectedTabTint,
    &ViewPalette::inverseSurface,
    &ViewPalette::inverseText,
    &ViewPalette::scrim,
    &ViewPalette::segmentTrack,
    &ViewPalette::groupLabel,
    &ViewPalette::pillFill,
    &ViewPalette::swatchRing,
    &ViewPalette::backdropText,
    &ViewPalette::divider,
    &ViewPalette::heroWash,
    &ViewPalette::hintFill,
    &ViewPalette::rowTint,
    &ViewPalette::buttonShadow,
    &ViewPalette::floatingShadow,
    &ViewPalette::floatingShadowNear,
    &ViewPalette::barShadow,
    &ViewPalette::focusRing,
};

template <typename Colours, std::size_t N>
Colours blendEach(const Colours &from, const Colours &to, qreal progress,
                  const std::array<QColor Colours::*, N> &members)
{
    if (progress <= 0)
        return from;
    if (progress >= 1)
        return to;
    // Starting from the target gives fields outside the list, such as the dark flag, their new
    // value as soon as progress passes 0.
    Colours mixed = to;
    for (QColor Colours::*member : members)
        mixed.*member = blendColour(from.*member, to.*member, progress);
    return mixed;
}

} // namespace

QColor blendColour(const QColor &from, const QColor &to, qreal progress)
{
    // These two exits also keep the mix from overshooting, so channels stay between those of the
    // two inputs.
    if (progress <= 0)
        return from;
    if (progress >= 1)
        return to;
    // From 0.2 to 0.6 at progress 0.25 gives 0.2 + 0.4 * 0.25 = 0.3.
    const auto channel = [progress](float a, float b) { return a + (b - a) * static_cast<float>(progress); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
}

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

ThemeRoles blendRoles(const ThemeRoles &from, const ThemeRoles &to, qreal progress)
{
    return blendEach(from, to, progress, kRoleColours);
}

ViewPalette blendPalette(const ViewPalette &from, const ViewPalette &to, qreal progress)
{
    return blendEach(from, to, progress, kPaletteColours);
}

} // namespace tembrel
