#include "features/home/animated_painter.h"

namespace tembrel {

AnimatedPainter::AnimatedPainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void AnimatedPainter::setT(qreal t)
{
    if (qFuzzyCompare(1 + t, 1 + _t))
        return;
    _t = t;
    update();
    Q_EMIT tChanged();
}

void AnimatedPainter::setAccent(const QColor &accent)
{
    if (accent == _accent)
        return;
    _accent = accent;
    update();
    Q_EMIT accentChanged();
}

void AnimatedPainter::setDark(bool dark)
{
    if (dark == _dark)
        return;
    _dark = dark;
    update();
    Q_EMIT darkChanged();
}

QColor AnimatedPainter::accentAt(qreal opacity) const
{
    QColor colour = _accent;
    colour.setAlphaF(std::clamp(opacity, 0.0, 1.0) * _accent.alphaF());
    return colour;
}

} // namespace tembrel
