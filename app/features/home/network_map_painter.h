#pragma once

#include "features/home/animated_painter.h"

#include <QList>
#include <QPointF>
#include <QSizeF>

#include <utility>

namespace tembrel {

// The hero card's network map: still rings, rings travelling outwards, six fixed nodes with their links and
// pulsing halos, and a band that sweeps across once per period. It shows no peer data.
class NetworkMapPainter : public tembrel::AnimatedPainter
{
    Q_OBJECT
    QML_ELEMENT

public:
    static constexpr int kNodeCount = 6;

    using AnimatedPainter::AnimatedPainter;

    static QPointF centreOf(QSizeF size);
    static QList<QPointF> nodesOf(QSizeF size);
    // The node pairs (first index lower) no farther apart than 0.36 of the width.
    static QList<std::pair<int, int>> linksOf(QSizeF size);
    // The left edge of the sweep band at `t`; the band is 0.22 of the width wide.
    static qreal sweepLeftOf(qreal t, qreal width);

    void paint(QPainter *painter) override;
};

} // namespace tembrel
