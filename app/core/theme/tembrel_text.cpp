#include "core/theme/tembrel_text.h"

namespace tembrel {

TextStyleSpec tembrelTextStyle(TembrelTextStyle style, std::optional<int> weight, std::optional<qreal> size)
{
    TextStyleSpec spec;
    switch (style) {
    case TembrelTextStyle::display:
        spec = {kInterFamily, 48, QFont::Bold, -0.96, 56.0 / 48};
        break;
    case TembrelTextStyle::headlineLg:
        spec = {kInterFamily, 32, QFont::DemiBold, -0.32, 1.25};
        break;
    case TembrelTextStyle::headlineLgMobile:
        spec = {kInterFamily, 24, QFont::DemiBold, 0, 32.0 / 24};
        break;
    case TembrelTextStyle::titleMd:
        spec = {kInterFamily, 20, QFont::DemiBold, 0, 1.4};
        break;
    case TembrelTextStyle::bodyLg:
        spec = {kInterFamily, 16, QFont::Normal, 0, 1.5};
        break;
    case TembrelTextStyle::bodyMd:
        spec = {kInterFamily, 14, QFont::Normal, 0, 20.0 / 14};
        break;
    case TembrelTextStyle::bodySm:
        spec = {kInterFamily, 12, QFont::Normal, 0, 16.0 / 12};
        break;
    case TembrelTextStyle::labelMd:
        spec = {kInterFamily, 12, QFont::Medium, 0.12, 16.0 / 12};
        break;
    case TembrelTextStyle::labelSm:
        spec = {kInterFamily, 11, QFont::DemiBold, 0, 14.0 / 11};
        break;
    case TembrelTextStyle::labelCaps:
        spec = {kMonoFamily, 12, QFont::DemiBold, 0.6, 16.0 / 12};
        break;
    case TembrelTextStyle::mono:
        spec = {kMonoFamily, 14, QFont::Medium, 0, 0};
        break;
    case TembrelTextStyle::wordmark:
        spec = {kWordmarkFamily, 32, QFont::Normal, 0, 0};
        break;
    }
    // A given size replaces the style's own (mono and the word mark always take one); line heights stay
    // multiples of the size.
    if (size)
        spec.size = *size;
    if (style == TembrelTextStyle::wordmark)
        spec.letterSpacing = 0.05 * spec.size;
    // bodySm and the word mark have a fixed weight; the others take the caller's.
    if (weight && style != TembrelTextStyle::bodySm && style != TembrelTextStyle::wordmark &&
        style != TembrelTextStyle::display && style != TembrelTextStyle::headlineLg)
        spec.weight = *weight;
    return spec;
}

QFont fontFor(const TextStyleSpec &spec)
{
    QFont font(spec.family);
    font.setPixelSize(qRound(spec.size));
    font.setWeight(static_cast<QFont::Weight>(spec.weight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, spec.letterSpacing);
    return font;
}

int scaledWordmarkSize(qreal windowWidth)
{
    if (windowWidth >= 900)
        return 50;
    if (windowWidth >= 600)
        return 42;
    return 32;
}

} // namespace tembrel
