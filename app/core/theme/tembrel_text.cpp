/*
 * Turns a style with an optional weight and size into a TextStyleSpec, and that into a QFont or a
 * line height in pixels. The QML methods pass their plain numbers through specFor, so QML and C++
 * share the one table in tembrelTextStyle. The QFont built here carries no line height, so a view
 * needs both font and lineHeight, asked with the same size.
 */
#include "core/theme/tembrel_text.h"

namespace tembrel {

namespace {

// A weight or size of 0 or less counts as not given, so 0 works like -1.
TextStyleSpec specFor(TembrelText::Style style, int weight, qreal size)
{
    return tembrelTextStyle(style, weight > 0 ? std::optional<int>(weight) : std::nullopt,
                            size > 0 ? std::optional<qreal>(size) : std::nullopt);
}

} // namespace

// The size is settled before the word mark's spacing, which is derived from it. Display and
// HeadlineLg also ignore the caller's weight, while HeadlineLgMobile accepts it.
TextStyleSpec tembrelTextStyle(TembrelText::Style style, std::optional<int> weight, std::optional<qreal> size)
{
    TextStyleSpec spec;
    switch (style) {
    case TembrelText::Style::Display:
        // The last two values are the letter spacing in pixels and the line height as a multiple:
        // 56.0 / 48 gives 56 pixels at size 48 and 28 at size 24.
        spec = {kInterFamily, 48, QFont::Bold, -0.96, 56.0 / 48};
        break;
    case TembrelText::Style::HeadlineLg:
        spec = {kInterFamily, 32, QFont::DemiBold, -0.32, 1.25};
        break;
    case TembrelText::Style::HeadlineLgMobile:
        spec = {kInterFamily, 24, QFont::DemiBold, 0, 32.0 / 24};
        break;
    case TembrelText::Style::TitleMd:
        spec = {kInterFamily, 20, QFont::DemiBold, 0, 1.4};
        break;
    case TembrelText::Style::BodyLg:
        spec = {kInterFamily, 16, QFont::Normal, 0, 1.5};
        break;
    case TembrelText::Style::BodyMd:
        spec = {kInterFamily, 14, QFont::Normal, 0, 20.0 / 14};
        break;
    case TembrelText::Style::BodySm:
        spec = {kInterFamily, 12, QFont::Normal, 0, 16.0 / 12};
        break;
    case TembrelText::Style::LabelMd:
        spec = {kInterFamily, 12, QFont::Medium, 0.12, 16.0 / 12};
        break;
    case TembrelText::Style::LabelSm:
        spec = {kInterFamily, 11, QFont::DemiBold, 0, 14.0 / 11};
        break;
    case TembrelText::Style::LabelCaps:
        spec = {kMonoFamily, 12, QFont::DemiBold, 0.6, 16.0 / 12};
        break;
    case TembrelText::Style::Mono:
        spec = {kMonoFamily, 14, QFont::Medium, 0, 0};
        break;
    case TembrelText::Style::Wordmark:
        spec = {kWordmarkFamily, 32, QFont::Normal, 0, 0};
        break;
    }
    // A given size replaces the style's own (mono and the word mark always take one); line heights stay
    // multiples of the size.
    if (size)
        spec.size = *size;
    // Size 50 gives 2.5 pixels; the other styles keep the table's spacing at any size.
    if (style == TembrelText::Style::Wordmark)
        spec.letterSpacing = 0.05 * spec.size;
    // bodySm and the word mark have a fixed weight; the others take the caller's.
    if (weight && style != TembrelText::Style::BodySm && style != TembrelText::Style::Wordmark &&
        style != TembrelText::Style::Display && style != TembrelText::Style::HeadlineLg)
        spec.weight = *weight;
    return spec;
}

QFont fontFor(const TextStyleSpec &spec)
{
    QFont font(spec.family);
    // Pixel sizes are whole numbers, so 13.5 becomes 14 here, while lineHeight multiplies the
    // unrounded size.
    font.setPixelSize(qRound(spec.size));
    font.setWeight(static_cast<QFont::Weight>(spec.weight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, spec.letterSpacing);
    return font;
}

// The lower bounds are inclusive: 899 gives 42 and 900 gives 50.
int scaledWordmarkSize(qreal windowWidth)
{
    if (windowWidth >= 900)
        return 50;
    if (windowWidth >= 600)
        return 42;
    return 32;
}

QFont TembrelText::font(Style style, int weight, qreal size) const
{
    return fontFor(specFor(style, weight, size));
}

qreal TembrelText::lineHeight(Style style, qreal size) const
{
    // Weight has no effect on the result. BodyMd at size 21 gives 20.0 / 14 * 21 = 30.
    const TextStyleSpec spec = specFor(style, -1, size);
    return spec.lineHeight > 0 ? spec.lineHeight * spec.size : 0;
}

int TembrelText::scaledWordmarkSize(qreal windowWidth) const
{
    // Without the qualifier the method would call itself.
    return tembrel::scaledWordmarkSize(windowWidth);
}

} // namespace tembrel
