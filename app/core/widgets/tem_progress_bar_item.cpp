/*
 * Draws a rounded progress bar in two layers: the bar paints the track and the fill, and a child
 * item paints a moving light band over the fill. A new value sets a target, one animation moves
 * the shown fraction towards it, and each step repaints both layers, since both take their width
 * from that fraction. A second, looping animation moves the band and repaints the child alone.
 * Neither animation starts before the QML component is complete.
 */
#include "core/widgets/tem_progress_bar_item.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tembrel {

namespace {

// Half the shorter side makes the ends round: a 200 by 8 bar gets radius 4, and a fill only 3 wide
// gets 1.5.
QPainterPath roundedBar(qreal width, qreal height)
{
    QPainterPath path;
    const qreal radius = std::min(width, height) / 2;
    path.addRoundedRect(QRectF(0, 0, width, height), radius, radius);
    return path;
}

QEasingCurve easeOut()
{
    // The second control point is as high as the end point, so the curve ends flat and the glide
    // slows to a stop.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

// The sweeping band, clipped to the fill's rounded shape.
class ProgressHighlight : public QQuickPaintedItem
{
public:
    explicit ProgressHighlight(TemProgressBarItem *bar) : QQuickPaintedItem(bar), m_bar(bar) { setAntialiasing(true); }

    void paint(QPainter *painter) override
    {
        const qreal fill = m_bar->fillWidth();
        if (!m_bar->active() || fill <= 0)
            return;
        const qreal t = m_bar->sweep();
        // Maps -1 to the fill's left edge and 1 to its right edge. The band is 0.4 of the fill
        // wide: at t = 0 it spans -0.45 to -0.05 of the fill, at 0.5 it spans 0.3 to 0.7, at 1 it
        // spans 1.05 to 1.45. It is outside at both ends, so the loop's jump back is not seen.
        const auto toPixels = [fill](qreal alignment) { return (alignment + 1) / 2 * fill; };
        QLinearGradient band(toPixels(3 * t - 1.9), 0, toPixels(3 * t - 1.1), 0);
        QColor light = m_bar->dark() ? QColor::fromRgba(0xFFE0F7FA) : QColor(Qt::white);
        QColor clear = light;
        clear.setAlphaF(0);
        light.setAlphaF(0.65f);
        // The gradient extends its end colours past its ends, so clear ends leave the rest of the
        // fill as painted below.
        band.setColorAt(0, clear);
        band.setColorAt(0.5, light);
        band.setColorAt(1, clear);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(roundedBar(fill, height()), band);
    }

private:
    TemProgressBarItem *m_bar;
};

TemProgressBarItem::TemProgressBarItem(QQuickItem *parent)
    : QQuickPaintedItem(parent), m_highlight(new ProgressHighlight(this))
{
    setAntialiasing(true);
    m_glide.setDuration(kGlideMs);
    m_glide.setEasingCurve(easeOut());
    connect(&m_glide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &fraction) { setFraction(fraction.toReal()); });

    m_sweep.setStartValue(0.0);
    m_sweep.setEndValue(1.0);
    m_sweep.setDuration(kSweepMs);
    m_sweep.setLoopCount(-1);
    connect(&m_sweep, &QVariantAnimation::valueChanged, this, [this](const QVariant &sweep) {
        m_sweepValue = sweep.toReal();
        m_highlight->update();
        Q_EMIT sweepChanged();
    });
    // Pausing changes no animation value, so sweepRunning needs the state change to notify its
    // bindings.
    connect(&m_sweep, &QAbstractAnimation::stateChanged, this, &TemProgressBarItem::sweepChanged);
}

TemProgressBarItem::~TemProgressBarItem()
{
    // Stopped while the bar is still whole, because ticks and state changes call back into it.
    m_glide.stop();
    m_sweep.stop();
}

qreal TemProgressBarItem::targetFraction() const
{
    return std::isnan(m_value) ? 0.0 : std::clamp(m_value, 0.0, 1.0);
}

void TemProgressBarItem::setValue(qreal value)
{
    // NaN never equals itself; the second test keeps a repeated NaN from signalling again.
    if (value == m_value || (std::isnan(value) && std::isnan(m_value)))
        return;
    const qreal before = targetFraction();
    m_value = value;
    Q_EMIT valueChanged();
    const qreal target = targetFraction();
    // Going from 1.2 to 1.5 changes the value but not the clamped target, so nothing glides.
    if (target == before)
        return;
    if (!isComponentComplete()) {
        setFraction(target);
        return;
    }
    m_glide.stop();
    // Starts from the shown fraction, so a value arriving mid-glide causes no jump: at 0.3 on the
    // way to 0.5, a new 0.8 glides from 0.3.
    m_glide.setStartValue(m_fraction);
    m_glide.setEndValue(target);
    m_glide.start();
}

void TemProgressBarItem::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
    updateSweep();
    m_highlight->update();
}

void TemProgressBarItem::setHeld(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    Q_EMIT heldChanged();
    updateSweep();
}

void TemProgressBarItem::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged();
    update();
    m_highlight->update();
}

void TemProgressBarItem::componentComplete()
{
    // The base call marks the component complete; before it, updateSweep() would return at once.
    QQuickPaintedItem::componentComplete();
    setFraction(targetFraction());
    updateSweep();
}

void TemProgressBarItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A child does not follow its parent's size by itself, and the band is painted with the
    // child's own height.
    m_highlight->setSize(newGeometry.size());
}

// Holding pauses the sweep so that it resumes from the same place; turning inactive stops it and
// puts the phase back to 0.
void TemProgressBarItem::updateSweep()
{
    if (!isComponentComplete())
        return;
    if (m_active && !m_held) {
        if (m_sweep.state() == QAbstractAnimation::Paused)
            m_sweep.resume();
        else if (m_sweep.state() == QAbstractAnimation::Stopped)
            m_sweep.start();
        return;
    }
    if (m_active) {
        if (m_sweep.state() == QAbstractAnimation::Running)
            m_sweep.pause();
        return;
    }
    m_sweep.stop();
    m_sweepValue = 0;
    m_highlight->update();
    Q_EMIT sweepChanged();
}

void TemProgressBarItem::setFraction(qreal fraction)
{
    if (fraction == m_fraction)
        return;
    m_fraction = fraction;
    Q_EMIT fractionChanged();
    update();
    m_highlight->update();
}

void TemProgressBarItem::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    const qreal h = height();
    painter->fillPath(roundedBar(width(), h), m_dark ? QColor::fromRgba(0xFF2F3638) : QColor::fromRgba(0xFFDFE2E9));
    const qreal fill = fillWidth();
    if (fill <= 0)
        return;
    // Spans the fill rather than the track, so the end colour is at the fill's leading edge at any
    // progress.
    QLinearGradient gradient(0, 0, fill, 0);
    gradient.setColorAt(0, m_dark ? QColor::fromRgba(0xFF164E63) : QColor::fromRgba(0xFFCFE5FF));
    gradient.setColorAt(1, m_dark ? QColor::fromRgba(0xFF22D3EE) : QColor::fromRgba(0xFF0686D4));
    painter->fillPath(roundedBar(fill, h), gradient);
}

} // namespace tembrel
