#include "core/widgets/backdrop_blur.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tembrel {

namespace {

// One pass of a box blur of `radius` along rows (or, transposed, columns), edges repeated.
void boxPass(const QRgb *in, QRgb *out, int length, int stride, int radius)
{
    const int window = 2 * radius + 1;
    int sum[4] = {0, 0, 0, 0};
    const auto at = [&](int i) { return in[std::clamp(i, 0, length - 1) * stride]; };
    for (int i = -radius; i <= radius; ++i) {
        const QRgb p = at(i);
        sum[0] += qAlpha(p), sum[1] += qRed(p), sum[2] += qGreen(p), sum[3] += qBlue(p);
    }
    for (int i = 0; i < length; ++i) {
        out[i * stride] = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
        const QRgb leaving = at(i - radius);
        const QRgb entering = at(i + radius + 1);
        sum[0] += qAlpha(entering) - qAlpha(leaving);
        sum[1] += qRed(entering) - qRed(leaving);
        sum[2] += qGreen(entering) - qGreen(leaving);
        sum[3] += qBlue(entering) - qBlue(leaving);
    }
}

} // namespace

BackdropBlur::BackdropBlur(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void BackdropBlur::setSource(QQuickItem *source)
{
    if (source == m_source)
        return;
    m_source = source;
    // A still of the old source on its way is no longer wanted, and may never come if that source is gone.
    m_grab.reset();
    m_refreshAgain = false;
    Q_EMIT sourceChanged();
    scheduleRefresh();
}

void BackdropBlur::setSigma(qreal sigma)
{
    if (qFuzzyCompare(sigma, m_sigma))
        return;
    m_sigma = sigma;
    Q_EMIT sigmaChanged();
    scheduleRefresh();
}

void BackdropBlur::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    scheduleRefresh();
}

void BackdropBlur::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        scheduleRefresh();
}

// Several changes in one turn (source, sigma, size) take one still.
void BackdropBlur::scheduleRefresh()
{
    if (m_refreshQueued || !isComponentComplete())
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_refreshQueued = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void BackdropBlur::refresh()
{
    // While a still is on its way, one more follows it: a source that changes on every frame (its colours moving
    // with the theme) is followed still by still rather than never shown until it stops.
    if (m_grab) {
        m_refreshAgain = true;
        return;
    }
    if (!m_source || !m_source->window() || m_source->width() < 1 || m_source->height() < 1)
        return;
    const QSize target(std::max(1, qRound(m_source->width() / kDownscale)),
                       std::max(1, qRound(m_source->height() / kDownscale)));
    QSharedPointer<QQuickItemGrabResult> grab = m_source->grabToImage(target);
    if (!grab)
        return;
    m_grab = grab;
    connect(grab.data(), &QQuickItemGrabResult::ready, this, [this, grab] {
        if (grab != m_grab)
            return;
        m_grab.reset();
        const bool wasReady = ready();
        m_image = blurred(grab->image(), m_sigma / kDownscale);
        update();
        if (!wasReady)
            Q_EMIT readyChanged();
        if (std::exchange(m_refreshAgain, false))
            refresh();
    });
}

void BackdropBlur::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(boundingRect(), m_image);
}

QImage BackdropBlur::blurred(const QImage &image, qreal sigma)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (out.isNull() || sigma <= 0)
        return out;
    // Three box blurs of this width approach a Gaussian of the given deviation.
    constexpr int kPasses = 3;
    const int width = std::max(1, static_cast<int>(std::lround(std::sqrt(12.0 * sigma * sigma / kPasses + 1))));
    const int radius = std::max(1, width / 2);
    const int w = out.width();
    const int h = out.height();
    QImage scratch(out.size(), out.format());
    for (int pass = 0; pass < kPasses; ++pass) {
        for (int y = 0; y < h; ++y)
            boxPass(reinterpret_cast<const QRgb *>(out.constScanLine(y)), reinterpret_cast<QRgb *>(scratch.scanLine(y)),
                    w, 1, radius);
        const int stride = static_cast<int>(scratch.bytesPerLine() / sizeof(QRgb));
        for (int x = 0; x < w; ++x)
            boxPass(reinterpret_cast<const QRgb *>(scratch.constBits()) + x, reinterpret_cast<QRgb *>(out.bits()) + x,
                    h, stride, radius);
    }
    return out;
}

} // namespace tembrel
