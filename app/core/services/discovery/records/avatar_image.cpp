#include "core/services/discovery/records/avatar_image.h"

#include "core/utils/sha256_hex.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace tembrel {

AvatarImage AvatarImage::fromBytes(const QByteArray &bytes)
{
    if (bytes.size() > maxInputBytes)
        throw AvatarImageError("the image is larger than 32 MiB");
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxSourceSide || size.height() > maxSourceSide ||
                           qint64(size.width()) * size.height() > maxSourcePixels))
        throw AvatarImageError("the image has too many pixels");
    const QImage image = reader.read();
    if (image.isNull())
        throw AvatarImageError("the bytes are not an image that can be read: " + reader.errorString().toStdString());
    if (image.width() > maxSourceSide || image.height() > maxSourceSide)
        throw AvatarImageError("the image has too many pixels");

    const int height = std::max(1, int(std::lround(double(image.height()) * width / image.width())));
    if (height > maxHeight)
        throw AvatarImageError("the image is too tall for an avatar");
    const QImage scaled = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    AvatarImage avatar;
    QBuffer target(&avatar.png);
    target.open(QIODevice::WriteOnly);
    if (!scaled.save(&target, "PNG"))
        throw AvatarImageError("the image could not be encoded as PNG");
    if (avatar.png.size() > maxPngBytes)
        throw AvatarImageError("the avatar would be larger than peers accept");
    avatar.hash = hashOf(avatar.png);
    return avatar;
}

QString AvatarImage::hashOf(const QByteArray &png)
{
    return sha256Hex(png).left(16);
}

} // namespace tembrel
