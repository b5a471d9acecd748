/*
 * Paints a rounded progress bar whose fill glides to each new value while a light band sweeps over
 * it. setValue() clamps the value and starts the glide, whose ticks go through setFraction() and
 * repaint both layers. The band is a child item with its own paint, so a sweep tick repaints only
 * that layer. updateSweep() derives the sweep's state from active and held, and does nothing until
 * the component is complete.
 */
#include "core/widgets/tem_progress_bar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tembrel {

namespace {

QPainterPath roundedBar(qreal width, qreal height)
{
    QPainterPath path;
    // Half the shorter side keeps the ends round without overlapping: 200 by 4 gives a radius of
    // 2, a fill only 3 wide gives 1.5.
    const qreal radius = std::min(width, height) / 2;
    path.addRoundedRect(QRectF(0, 0, width, height), radius, radius);
    return path;
}

QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

// The sweeping band, clipped to the fill's rounded shape.
class ProgressHighlight : public QQuickPaintedItem
{
public:
    explicit ProgressHighlight(TemProgressBar *bar) : QQuickPaintedItem(bar), _bar(bar) { setAntialiasing(true); }

    void paint(QPainter *painter) override
    {
        const qreal fill = _bar->fillWidth();
        if (!_bar->active() || fill <= 0)
            return;
        const qreal t = _bar->sweep();
        // Maps -1 to the fill's left edge and 1 to its right. At t = 0 the band spans -0.45 to
        // -0.05 of the fill, at 0.5 it spans 0.3 to 0.7, at 1 it spans 1.05 to 1.45. It lies
        // outside the fill at both ends, so the jump between loops is not seen.
        const auto toPixels = [fill](qreal alignment) { return (alignment + 1) / 2 * fill; };
        QLinearGradient band(toPixels(3 * t - 1.9), 0, toPixels(3 * t - 1.1), 0);
        QColor light = _bar->dark() ? QColor::fromRgba(0xFFE0F7FA) : QColor(Qt::white);
        QColor clear = light;
        clear.setAlphaF(0);
        light.setAlphaF(0.65f);
        band.setColorAt(0, clear);
        band.setColorAt(0.5, light);
        band.setColorAt(1, clear);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(roundedBar(fill, height()), band);
    }

private:
    TemProgressBar *_bar;
};

TemProgressBar::TemProgressBar(QQuickItem *parent) : QQuickPaintedItem(parent), _highlight(new ProgressHighlight(this))
{
    setAntialiasing(true);
    _glide.setDuration(kGlideMs);
    _glide.setEasingCurve(easeOut());
    connect(&_glide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &fraction) { setFraction(fraction.toReal()); });

    _sweep.setStartValue(0.0);
    _sweep.setEndValue(1.0);
    _sweep.setDuration(kSweepMs);
    _sweep.setLoopCount(-1);
    connect(&_sweep, &QVariantAnimation::valueChanged, this, [this](const QVariant &sweep) {
        _sweepValue = sweep.toReal();
        _highlight->update();
        Q_EMIT sweepChanged();
    });
    // Starting, pausing and stopping are announced too, not only the value ticks.
    connect(&_sweep, &QAbstractAnimation::stateChanged, this, &TemProgressBar::sweepChanged);
}

TemProgressBar::~TemProgressBar()
{
    // Stopping emits stateChanged, which is connected back to this bar, so it happens while the
    // whole object still stands.
    _glide.stop();
    _sweep.stop();
}

qreal TemProgressBar::targetFraction() const
{
    // NaN needs its own case because std::clamp would hand it back unchanged.
    return std::isnan(_value) ? 0.0 : std::clamp(_value, 0.0, 1.0);
}

void TemProgressBar::setValue(qreal value)
{
    // NaN never equals itself, so without the second test setting it again would signal each time.
    if (value == _value || (std::isnan(value) && std::isnan(_value)))
        return;
    const qreal before = targetFraction();
    _value = value;
    Q_EMIT valueChanged();
    const qreal target = targetFraction();
    // Values that clamp alike need no glide: going from 1.2 to 1.5 changes the value but leaves
    // the target at 1.
    if (target == before)
        return;
    // Values set during creation apply at once, so the bar first appears at its value instead of
    // gliding there.
    if (!isComponentComplete()) {
        setFraction(target);
        return;
    }
    _glide.stop();
    // Starts from the fraction drawn now: a glide from 0.2 to 0.8 interrupted at 0.5 by 0.9 goes
    // on from 0.5.
    _glide.setStartValue(_fraction);
    _glide.setEndValue(target);
    _glide.start();
}

void TemProgressBar::setActive(bool active)
{
    if (active == _active)
        return;
    _active = active;
    Q_EMIT activeChanged();
    updateSweep();
    _highlight->update();
}

void TemProgressBar::setHeld(bool held)
{
    if (held == _held)
        return;
    _held = held;
    Q_EMIT heldChanged();
    updateSweep();
}

void TemProgressBar::setDark(bool dark)
{
    if (dark == _dark)
        return;
    _dark = dark;
    Q_EMIT darkChanged();
    update();
    _highlight->update();
}

void TemProgressBar::componentComplete()
{
    // The base call comes first because updateSweep() returns early until it has marked the
    // component complete.
    QQuickPaintedItem::componentComplete();
    setFraction(targetFraction());
    updateSweep();
}

void TemProgressBar::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A child item does not follow its parent's size by itself.
    _highlight->setSize(newGeometry.size());
}

void TemProgressBar::updateSweep()
{
    if (!isComponentComplete())
        return;
    // A paused sweep resumes where it stood, a stopped one starts over, and a running one is left
    // alone.
    if (_active && !_held) {
        if (_sweep.state() == QAbstractAnimation::Paused)
            _sweep.resume();
        else if (_sweep.state() == QAbstractAnimation::Stopped)
            _sweep.start();
        return;
    }
    // Held while active freezes the band in place; a sweep not yet started stays stopped until the
    // hold ends.
    if (_active) {
        if (_sweep.state() == QAbstractAnimation::Running)
            _sweep.pause();
        return;
    }
    _sweep.stop();
    _sweepValue = 0;
    _highlight->update();
    Q_EMIT sweepChanged();
}

void TemProgressBar::setFraction(qreal fraction)
{
    if (fraction == _fraction)
        return;
    _fraction = fraction;
    Q_EMIT fractionChanged();
    update();
    _highlight->update();
}

void TemProgressBar::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    const qreal h = height();
    painter->fillPath(roundedBar(width(), h), _dark ? QColor::fromRgba(0xFF2F3638) : QColor::fromRgba(0xFFDFE2E9));
    const qreal fill = fillWidth();
    if (fill <= 0)
        return;
    // The gradient spans the fill, not the whole bar, so the tip has the end colour at any
    // progress.
    QLinearGradient gradient(0, 0, fill, 0);
    gradient.setColorAt(0, _dark ? QColor::fromRgba(0xFF164E63) : QColor::fromRgba(0xFFCFE5FF));
    gradient.setColorAt(1, _dark ? QColor::fromRgba(0xFF22D3EE) : QColor::fromRgba(0xFF0686D4));
    painter->fillPath(roundedBar(fill, h), gradient);
}

} // namespace tembrel
