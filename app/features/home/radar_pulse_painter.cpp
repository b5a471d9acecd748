/*
 * Draws three rings a third of a period apart, each fading as it grows, so that a ring is almost
 * invisible when it starts again at the centre.
 */
#include "features/home/radar_pulse_painter.h"

#include <QPainter>

#include <cmath>

namespace tembrel {

qreal RadarPulsePainter::phaseOf(int ring, qreal t)
{
    // At `t` 0.75 ring 1 has passed 1 and wrapped to about 0.08.
    return std::fmod(ring / 3.0 + t, 1.0);
}

void RadarPulsePainter::paint(QPainter *painter)
{
    const QPointF centre(width() / 2, height() / 2);
    const qreal side = std::min(width(), height());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        const qreal m = phaseOf(i, t());
        // For a side of 100 the radius stays below 48, which leaves room for the stroke inside the
        // item.
        const qreal radius = 0.48 * side * m;
        QPen pen(accentAt(std::clamp((1 - m) * 0.3, 0.0, 0.3)), 2.0);
        pen.setCapStyle(Qt::RoundCap);
        painter->setPen(pen);
        painter->drawEllipse(centre, radius, radius);
    }
}

} // namespace tembrel
