/*
 * Turns stored hex tags into colours and back, and finds a tag's swatch by comparing normalised
 * digits, so letter case and extra high bits make no difference.
 */
#include "core/widgets/color_tags.h"

namespace tembrel {

const QList<QColor> &tagColors()
{
    static const QList<QColor> colors{QColor(0x0686D4), QColor(0x10B981), QColor(0xF59E0B),
                                      QColor(0xEF4444), QColor(0x8B5CF6), QColor(0xEC4899)};
    return colors;
}

QColor colorOfTag(const QString &tag)
{
    bool ok = false;
    const qulonglong number = tag.toULongLong(&ok, 16);
    return QColor::fromRgb(ok ? QRgb(number & 0xFFFFFF) : QRgb(0x0686D4));
}

QString tagOfColor(const QColor &color)
{
    // Zero-padded to six digits: pure blue gives "0000FF", not "FF".
    return QStringLiteral("%1").arg(color.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

int tagIndexOf(const QString &tag)
{
    // "ff10b981" becomes "10B981", index 1.
    const QString digits = tagOfColor(colorOfTag(tag));
    const QList<QColor> &colors = tagColors();
    for (int i = 0; i < colors.size(); ++i) {
        if (tagOfColor(colors[i]) == digits)
            return i;
    }
    return 0;
}

} // namespace tembrel
