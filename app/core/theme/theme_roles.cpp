/*
 * Holds the literal colours of the three role sets and the two view palettes. Each set is a
 * function-local static, built on first use and then handed out by reference. This lets the
 * palettes take colours from the role sets without depending on the order in which globals are
 * initialised.
 */
#include "core/theme/theme_roles.h"

#include "core/theme/theme_blend.h"

namespace tembrel {

namespace {

// fromRgba keeps the top byte as alpha; the QColor constructor that takes a QRgb ignores it and
// would make 0x00FFFFFF opaque.
QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

// The given alpha replaces the value's own top byte: 0xFFE8E4DD with 0.3 is that colour at 30
// percent.
QColor argb(QRgb value, qreal alpha)
{
    return withAlpha(argb(value), alpha);
}

QColor black(qreal alpha)
{
    return withAlpha(QColor(Qt::black), alpha);
}

// Shared by Dark and Amoled, so a colour changed here changes in both. The inset fill follows the
// card: darker(125) divides its HSV brightness by 1.25, taking a largest channel of 38 (0x26) to
// about 30.
ThemeRoles darkRoles(QRgb page, QRgb card, QRgb onPrimary)
{
    return ThemeRoles{
        .dark = true,
        .pageBackground = argb(page),
        .surface = argb(page),
        .card = argb(card),
        .primary = argb(0xFF8AEBFF),
        .onPrimary = argb(onPrimary),
        .secondary = argb(0xFF22D3EE),
        .secondaryContainer = argb(0xFF174F64),
        .tertiaryContainer = argb(0xFF164E63),
        .error = argb(0xFFFFB4AB),
        .border = argb(0xFF252B33),
        .text = argb(0xFFF5F5F4),
        .secondaryText = argb(0xFFA8A29E),
        .switchTrackOff = argb(0xFF2F3638),
        .insetFill = argb(card).darker(125),
    };
}

} // namespace

const ThemeRoles &lightRoles()
{
    // Designated initialisers must follow the declaration order of the fields, and a field left
    // out silently takes its default.
    static const ThemeRoles roles{
        .dark = false,
        .pageBackground = argb(0xFFFAF8F5),
        .surface = argb(0xFFFAF8F5),
        .card = argb(0xFFFFFFFF),
        .primary = argb(0xFF0686D4),
        .onPrimary = argb(0xFFFFFFFF),
        .secondary = argb(0xFF0079C1),
        .secondaryContainer = argb(0xFFE0F2FE),
        .tertiaryContainer = argb(0xFFE0F2FE),
        .error = argb(0xFFEF4444),
        .border = argb(0xFFE8E4DD),
        .text = argb(0xFF181C21),
        .secondaryText = argb(0xFF404751),
        .switchTrackOff = argb(0xFFE5E2DD),
        .insetFill = argb(0xFFFAF8F5),
    };
    return roles;
}

const ThemeRoles &darkRoles()
{
    // The three arguments select the helper above rather than this function.
    static const ThemeRoles roles = darkRoles(0xFF0F1419, 0xFF1A1F26, 0xFF0F1419);
    return roles;
}

const ThemeRoles &amoledRoles()
{
    // Page and surface are pure black, and the card stays slightly lighter.
    static const ThemeRoles roles = darkRoles(0xFF000000, 0xFF15191F, 0xFF000000);
    return roles;
}

// Amoled gets the dark palette as well, whose card is that of darkRoles, not of amoledRoles. The
// first call builds both palettes, whichever is asked for.
const ViewPalette &viewPalette(bool dark)
{
    // pillFill has alpha 0 and so paints nothing. heroWash is an opaque mix, not a translucent
    // layer: a tenth of the way from the card to the accent takes red from 255 to about 230.
    static const ViewPalette light{
        .accent = argb(0xFF0686D4),
        .error = lightRoles().error,
        .card = lightRoles().card,
        .primaryText = argb(0xFF181C21),
        .mutedText = argb(0xFF74777D),
        .accentTint = argb(0xFFE0F2FE),
        .selectedTabTint = argb(0xFFE0F2FE),
        .inverseSurface = argb(0xFF313033),
        .inverseText = argb(0xFFF4EFF4),
        .scrim = black(0.36),
        .segmentTrack = argb(0xFFEBEEF5),
        .groupLabel = argb(0xFF74777D),
        .pillFill = argb(0x00FFFFFF),
        .swatchRing = argb(0xFF0F1419),
        .backdropText = argb(0xFFFFFFFF),
        .divider = argb(0xFFE8E4DD, 0.3),
        .heroWash = blendColour(lightRoles().card, argb(0xFF0686D4), 0.10),
        .hintFill = argb(0xFFE0F2FE, 0.45),
        .rowTint = argb(0xFF0686D4, 0.05),
        .buttonShadow = black(0.16),
        .floatingShadow = black(0.10),
        .floatingShadowNear = black(0.08),
        .barShadow = black(0.04),
        .focusRing = argb(0xFF005C99),
    };
    // accentTint and selectedTabTint differ here though they are equal in light, so a mix-up of
    // the two shows only in dark. Shadows are stronger than in light, such as 0.4 against 0.16 for
    // buttons.
    static const ViewPalette darkPalette{
        .accent = argb(0xFF22D3EE),
        .error = lightRoles().error,
        .card = darkRoles().card,
        .primaryText = argb(0xFFF5F5F4),
        .mutedText = argb(0xFF859397),
        .accentTint = argb(0xFF164E63),
        .selectedTabTint = argb(0xFF174F64),
        .inverseSurface = argb(0xFFE6E1E5),
        .inverseText = argb(0xFF313033),
        .scrim = black(0.6),
        .segmentTrack = argb(0xFF2F3638),
        .groupLabel = argb(0xFF6B7280),
        .pillFill = argb(0xFF1A1F26),
        .swatchRing = argb(0xFFFFFFFF),
        .backdropText = argb(0xFFF5F5F4),
        .divider = argb(0xFF252B33, 0.5),
        .heroWash = blendColour(darkRoles().card, argb(0xFF22D3EE), 0.16),
        .hintFill = argb(0xFF164E63, 0.35),
        .rowTint = argb(0xFF22D3EE, 0.08),
        .buttonShadow = black(0.4),
        .floatingShadow = black(0.35),
        .floatingShadowNear = black(0.3),
        .barShadow = black(0.25),
        .focusRing = argb(0xFF8AEBFF),
    };
    return dark ? darkPalette : light;
}

} // namespace tembrel
