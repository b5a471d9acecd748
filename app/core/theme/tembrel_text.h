#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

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

struct TextStyleSpec
{
    QString family;
    qreal size = 0;
    int weight = QFont::Normal;
    qreal letterSpacing = 0;
    qreal lineHeight = 0; // multiple of the size; 0 keeps the face's own line height
};

// The application's text styles, for C++ and, as the singleton TembrelText, for QML (TembrelText.font(
// TembrelText.BodyMd)). Sizes are logical pixels and never follow a platform text scale. In QML a weight or size of
// -1 keeps the style's own.
class TembrelText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString interFamily READ interFamily CONSTANT)
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)
    Q_PROPERTY(QString iconFamily READ iconFamily CONSTANT)
    Q_PROPERTY(QString filledIconFamily READ filledIconFamily CONSTANT)
    Q_PROPERTY(QString emojiFamily READ emojiFamily CONSTANT)

public:
    enum class Style {
        Display,
        HeadlineLg,
        HeadlineLgMobile,
        TitleMd,
        BodyLg,
        BodyMd,
        BodySm,
        LabelMd,
        LabelSm,
        LabelCaps,
        Mono,
        Wordmark,
    };
    Q_ENUM(Style)

    using QObject::QObject;

    Q_INVOKABLE QFont font(Style style, int weight = -1, qreal size = -1) const;
    // Line height in pixels for the style, 0 when the style keeps the face's own.
    Q_INVOKABLE qreal lineHeight(Style style, qreal size = -1) const;
    Q_INVOKABLE int scaledWordmarkSize(qreal windowWidth) const;

    QString interFamily() const { return kInterFamily; }
    QString monoFamily() const { return kMonoFamily; }
    QString iconFamily() const { return kIconFamily; }
    QString filledIconFamily() const { return kFilledIconFamily; }
    QString emojiFamily() const { return kEmojiFamily; }
};

// The style with an optional weight and size (mono and the word mark are always given one).
TextStyleSpec tembrelTextStyle(TembrelText::Style style, std::optional<int> weight = std::nullopt,
                               std::optional<qreal> size = std::nullopt);

QFont fontFor(const TextStyleSpec &spec);

// The word mark's size for a window of the given width.
int scaledWordmarkSize(qreal windowWidth);

} // namespace tembrel
