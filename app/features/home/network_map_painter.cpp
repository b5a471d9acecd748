/*
 * Paints one frame of a decorative map from the item's size, `t`, the accent and the theme alone.
 * The static helpers turn fractions of the size into pixels, and paint() uses them to draw from
 * back to front: still rings, moving rings, links, nodes, then the sweep band over everything. The
 * rings and node pulses look the same at `t` 0 and 1, so the animation can repeat without a jump
 * in them.
 */
#include "features/home/network_map_painter.h"

#include <QLinearGradient>
#include <QPainter>

#include <array>
#include <cmath>
#include <numbers>

namespace tembrel {

namespace {

constexpr std::array<QPointF, NetworkMapPainter::kNodeCount> kNodeFractions{QPointF(0.16, 0.30), QPointF(0.28, 0.72),
                                                                            QPointF(0.72, 0.28), QPointF(0.84, 0.66),
                                                                            QPointF(0.50, 0.18), QPointF(0.51, 0.82)};
// The reach of a link and the width of the band are both fractions of the item's width, not of its
// height.
constexpr qreal kLinkReach = 0.36;
constexpr qreal kSweepWidth = 0.22;

void strokeCircle(QPainter &painter, QPointF centre, qreal radius, const QColor &colour, qreal width)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius, radius);
}

void fillCircle(QPainter &painter, QPointF centre, qreal radius, const QColor &colour)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(centre, radius, radius);
}

} // namespace

QPointF NetworkMapPainter::centreOf(QSizeF size)
{
    return {0.5 * size.width(), 0.54 * size.height()};
}

QList<QPointF> NetworkMapPainter::nodesOf(QSizeF size)
{
    QList<QPointF> nodes;
    for (const QPointF &fraction : kNodeFractions)
        nodes.append({fraction.x() * size.width(), fraction.y() * size.height()});
    return nodes;
}

QList<std::pair<int, int>> NetworkMapPainter::linksOf(QSizeF size)
{
    const QList<QPointF> nodes = nodesOf(size);
    QList<std::pair<int, int>> links;
    for (int a = 0; a < kNodeCount; ++a) {
        for (int b = a + 1; b < kNodeCount; ++b) {
            // The distance is measured in pixels after scaling, so the links depend on the item's
            // shape. Nodes 0 and 1 in a 300 by 100 item are 36 and 42 apart, about 55 in all,
            // within the reach of 108. At 100 by 300 they are about 127 apart with a reach of 36,
            // so they are not linked.
            const QPointF d = nodes[a] - nodes[b];
            if (std::hypot(d.x(), d.y()) <= kLinkReach * size.width())
                links.append({a, b});
        }
    }
    return links;
}

qreal NetworkMapPainter::sweepLeftOf(qreal t, qreal width)
{
    // With its width of 0.22 the band covers -0.18 to 0.04 of the width at `t` 0, and 1.17 to 1.39
    // at `t` 1, past the right edge.
    return (1.35 * t - 0.18) * width;
}

void NetworkMapPainter::paint(QPainter *painter)
{
    const QSizeF size = this->size();
    const QPointF c = centreOf(size);
    const qreal r = 0.72 * std::min(size.width(), size.height());
    painter->setRenderHint(QPainter::Antialiasing);

    // The radii are 0.28, 0.46, 0.64 and 0.82 of `r`, with the opacity falling from 0.16 to 0.085.
    for (int i = 0; i < 4; ++i)
        strokeCircle(*painter, c, (0.28 + 0.18 * i) * r, accentAt(0.16 - 0.025 * i), 1.0);
    for (int i = 0; i < 3; ++i) {
        // The three rings are a third of a period apart: at `t` 0.5 their phases are 0.5, 0.83 and
        // 0.17. Opacity nears 0 as the phase nears 1, which hides the jump back to the smallest
        // radius.
        const qreal m = std::fmod(i / 3.0 + t(), 1.0);
        strokeCircle(*painter, c, (0.18 + 0.72 * m) * r, accentAt((1 - m) * 0.28), 1.6);
    }

    const QList<QPointF> nodes = nodesOf(size);
    painter->setPen(QPen(accentAt(0.085), 1.0));
    for (const auto &[a, b] : linksOf(size))
        painter->drawLine(nodes[a], nodes[b]);
    for (int i = 0; i < kNodeCount; ++i) {
        // The sine is mapped to 0 to 1, giving halos of radius 3.5 to 6. Adding `i` in radians
        // keeps the nodes out of step.
        const qreal s = 0.5 + 0.5 * std::sin(i + 2 * std::numbers::pi * t());
        fillCircle(*painter, nodes[i], 3.5 + 2.5 * s, accentAt(0.18 + 0.22 * s));
        fillCircle(*painter, nodes[i], 2.2, accentAt(0.65));
    }

    const qreal left = sweepLeftOf(t(), size.width());
    const qreal bandWidth = kSweepWidth * size.width();
    // The gradient uses the same item coordinates as the rectangle, so both edges of the band are
    // fully transparent and its middle is strongest.
    QLinearGradient band(left, 0, left + bandWidth, 0);
    band.setColorAt(0, accentAt(0));
    band.setColorAt(0.5, accentAt(dark() ? 0.18 : 0.12));
    band.setColorAt(1, accentAt(0));
    painter->fillRect(QRectF(left, 0, bandWidth, size.height()), band);
}

} // namespace tembrel
