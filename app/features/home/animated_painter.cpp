/*
 * A base for painted items that share a progress value, an accent colour and a dark flag; a real
 * change stores, repaints, then signals.
 */
#include "features/home/animated_painter.h"

namespace tembrel {

AnimatedPainter::AnimatedPainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void AnimatedPainter::setT(qreal t)
{
    // qFuzzyCompare() is of no use against 0, so both sides are moved up by 1.
    if (qFuzzyCompare(1 + t, 1 + m_t))
        return;
    m_t = t;
    update();
    Q_EMIT tChanged();
}

void AnimatedPainter::setAccent(const QColor &accent)
{
    if (accent == m_accent)
        return;
    m_accent = accent;
    update();
    Q_EMIT accentChanged();
}

void AnimatedPainter::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    update();
    Q_EMIT darkChanged();
}

QColor AnimatedPainter::accentAt(qreal opacity) const
{
    QColor colour = m_accent;
    // Scales the accent's own alpha: 0.5 on a half-opaque accent gives about 0.25.
    colour.setAlphaF(std::clamp(opacity, 0.0, 1.0) * m_accent.alphaF());
    return colour;
}

} // namespace tembrel
