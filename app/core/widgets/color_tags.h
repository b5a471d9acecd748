#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace tembrel {

// The six colour tags a device can carry, in the order of their swatches.
const QList<QColor> &tagColors();

// A stored tag (hex digits, no "#") as an opaque colour from its low 24 bits; 0x0686D4 when it does not parse.
QColor colorOfTag(const QString &tag);
// The six upper-case hex digits of a colour, as tags are stored.
QString tagOfColor(const QColor &color);
// The swatch whose digits equal the tag's colour; 0 when none does.
int tagIndexOf(const QString &tag);

} // namespace tembrel
