/*
 * Decodes picture bytes once when they are set, then paints the kept image, clipped to an ellipse,
 * on each redraw. Empty or undecodable bytes leave a null image, for which nothing is drawn.
 */
#include "core/widgets/avatar_image_item.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace tembrel {

namespace {
// Avatars are small; a larger picture is scaled down while decoding so it never costs much memory.
constexpr int kMaxDecodedSide = 512;
constexpr int kAllocationLimitMb = 64;
} // namespace

AvatarImageItem::AvatarImageItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void AvatarImageItem::setImageData(const QByteArray &data)
{
    if (data == m_data)
        return;
    m_data = data;
    // Cleared first so that empty bytes do not leave the previous picture showing.
    m_image = QImage();
    if (!data.isEmpty()) {
        QBuffer buffer(&m_data);
        QImageReader reader(&buffer);
        reader.setAllocationLimit(kAllocationLimitMb);
        const QSize size = reader.size();
        // A 2048 by 1024 picture is decoded at 512 by 256. If the reader cannot tell the size
        // beforehand, only the allocation limit applies.
        if (size.isValid() && (size.width() > kMaxDecodedSide || size.height() > kMaxDecodedSide))
            reader.setScaledSize(size.scaled(kMaxDecodedSide, kMaxDecodedSide, Qt::KeepAspectRatio));
        m_image = reader.read();
    }
    // Also announces `decoded`, so the image must be final by now.
    Q_EMIT imageDataChanged();
    update();
}

void AvatarImageItem::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QRectF bounds = boundingRect();
    QPainterPath circle;
    circle.addEllipse(bounds);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(circle);
    // A 200 by 100 image in a 50 by 50 item becomes 100 by 50, centred, losing 25 on either side.
    const QSizeF covered = QSizeF(m_image.size()).scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(bounds.center().x() - covered.width() / 2, bounds.center().y() - covered.height() / 2,
                        covered.width(), covered.height());
    painter->drawImage(target, m_image);
}

} // namespace tembrel
