#pragma once

#include <QFont>
#include <QString>

#include <optional>

namespace tembrel {

// Families of the bundled faces as their font files name them.
inline const QString kInterFamily = QStringLiteral("Inter");
inline const QString kMonoFamily = QStringLiteral("JetBrains Mono");
inline const QString kWordmarkFamily = QStringLiteral("Allura");
inline const QString kIconFamily = QStringLiteral("Material Symbols Outlined");
// The same symbols at full fill, for selected states (made at build time from the variable font).
inline const QString kFilledIconFamily = QStringLiteral("Material Symbols Outlined Filled");
inline const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");

// The application's text styles. Sizes are logical pixels and never follow a platform text scale.
enum class TembrelTextStyle {
    display,
    headlineLg,
    headlineLgMobile,
    titleMd,
    bodyLg,
    bodyMd,
    bodySm,
    labelMd,
    labelSm,
    labelCaps,
    mono,
    wordmark,
};

struct TextStyleSpec
{
    QString family;
    qreal size = 0;
    int weight = QFont::Normal;
    qreal letterSpacing = 0;
    qreal lineHeight = 0; // multiple of the size; 0 keeps the face's own line height
};

// The style with an optional weight and size (mono and the word mark are always given one).
TextStyleSpec tembrelTextStyle(TembrelTextStyle style, std::optional<int> weight = std::nullopt,
                               std::optional<qreal> size = std::nullopt);

QFont fontFor(const TextStyleSpec &spec);

// The word mark's size for a window of the given width.
int scaledWordmarkSize(qreal windowWidth);

} // namespace tembrel
