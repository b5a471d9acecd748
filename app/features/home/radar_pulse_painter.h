#pragma once

#include "features/home/animated_painter.h"

namespace tembrel {

// The empty hint's radar: three rings growing from the centre and fading as they grow.
class RadarPulsePainter : public tembrel::AnimatedPainter
{
    Q_OBJECT
    QML_ELEMENT

public:
    using AnimatedPainter::AnimatedPainter;

    // Ring i's phase at `t`: (i / 3 + t) modulo 1.
    static qreal phaseOf(int ring, qreal t);

    void paint(QPainter *painter) override;
};

} // namespace tembrel
