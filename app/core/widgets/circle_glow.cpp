#include "core/widgets/circle_glow.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace tembrel {

namespace {

// Enough stops that the fall-off reads as a smooth blur at swatch sizes.
constexpr int kStops = 24;

} // namespace

CircleGlow::CircleGlow(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void CircleGlow::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    restyle();
}

void CircleGlow::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = std::max<qreal>(0, radius);
    restyle();
}

void CircleGlow::setSpread(qreal spread)
{
    if (qFuzzyCompare(spread, m_spread))
        return;
    m_spread = spread;
    restyle();
}

void CircleGlow::setBlur(qreal blur)
{
    if (qFuzzyCompare(blur, m_blur))
        return;
    m_blur = std::max<qreal>(0, blur);
    restyle();
}

void CircleGlow::restyle()
{
    const qreal side = 2 * std::ceil(extent());
    setImplicitSize(side, side);
    Q_EMIT changed();
    update();
}

// A blur radius as box shadows give it, as the standard deviation of the Gaussian it stands for.
qreal CircleGlow::sigma() const
{
    return m_blur > 0 ? m_blur * 0.57735 + 0.5 : 0;
}

qreal CircleGlow::extent() const
{
    return std::max<qreal>(0, m_radius + m_spread) + 3 * sigma();
}

qreal CircleGlow::strengthAt(qreal distance) const
{
    const qreal edge = std::max<qreal>(0, m_radius + m_spread);
    if (sigma() <= 0)
        return distance <= edge ? 1 : 0;
    if (distance >= extent())
        return 0;
    // A blurred edge, taken across the rim as a straight one: the Gaussian's tail past the rim.
    return 0.5 * std::erfc((distance - edge) / (sigma() * std::sqrt(2.0)));
}

void CircleGlow::paint(QPainter *painter)
{
    const qreal reach = extent();
    if (reach <= 0 || m_color.alpha() == 0)
        return;
    const QPointF centre(width() / 2, height() / 2);
    QRadialGradient gradient(centre, reach);
    for (int i = 0; i <= kStops; ++i) {
        const qreal at = qreal(i) / kStops;
        QColor stop = m_color;
        stop.setAlphaF(float(m_color.alphaF() * strengthAt(at * reach)));
        gradient.setColorAt(at, stop);
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawEllipse(centre, reach, reach);
}

} // namespace tembrel
