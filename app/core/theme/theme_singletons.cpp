/*
 * Hands the theme's role colours, view palette and text metrics to their users through objects.
 * Choosing a variant swaps a pointer to a role set held elsewhere and passes its brightness to the
 * palette object.
 */
#include "core/theme/theme_singletons.h"

namespace tembrel {

namespace {

// A weight or size of zero or less is passed on as no override.
TextStyleSpec specFor(TextStylesObject::Style style, int weight, qreal size)
{
    return tembrelTextStyle(static_cast<TembrelTextStyle>(style),
                            weight > 0 ? std::optional<int>(weight) : std::nullopt,
                            size > 0 ? std::optional<qreal>(size) : std::nullopt);
}

} // namespace

void ViewPaletteObject::setDark(bool dark)
{
    _palette = &viewPalette(dark);
    Q_EMIT changed();
}

ThemeObject::ThemeObject(QObject *parent) : QObject(parent), _palette(new ViewPaletteObject(this))
{
}

void ThemeObject::setVariant(Variant variant)
{
    if (variant == _variant)
        return;
    _variant = variant;
    switch (variant) {
    case Variant::Light:
        _roles = &AppTheme::light();
        break;
    case Variant::Dark:
        _roles = &AppTheme::dark();
        break;
    case Variant::Amoled:
        _roles = &AppTheme::amoled();
        break;
    }
    // The roles are already swapped here and the palette follows before this object signals, so
    // handlers of either signal read matching colours.
    _palette->setDark(_roles->dark);
    Q_EMIT changed();
}

QFont TextStylesObject::font(Style style, int weight, qreal size) const
{
    return fontFor(specFor(style, weight, size));
}

qreal TextStylesObject::lineHeight(Style style, qreal size) const
{
    const TextStyleSpec spec = specFor(style, -1, size);
    // The style's line height is a factor of its size; zero means the style sets none.
    return spec.lineHeight > 0 ? spec.lineHeight * spec.size : 0;
}

int TextStylesObject::scaledWordmarkSize(qreal windowWidth) const
{
    return tembrel::scaledWordmarkSize(windowWidth);
}

} // namespace tembrel
