/*
 * Makes the avatar PNG and its hash from given image bytes. The checks run from cheap to costly:
 * the byte count, the announced size, the decoded size, then the size of the encoded PNG. A
 * failure at any step throws, so no partly filled avatar is returned.
 */
#include "core/services/discovery/records/avatar_image.h"

#include "core/utils/sha256_hex.h"
#include "platform/image/image_bytes.h"

#include <algorithm>
#include <cmath>

namespace tembrel {

AvatarImage AvatarImage::fromBytes(const QByteArray &bytes)
{
    if (bytes.size() > maxInputBytes)
        throw AvatarImageError("the image is larger than 32 MiB");
    ImageBytes image(bytes);
    const QSize size = image.announcedSize();
    if (size.isValid() && (size.width() > maxSourceSide || size.height() > maxSourceSide ||
                           qint64(size.width()) * size.height() > maxSourcePixels))
        throw AvatarImageError("the image has too many pixels");
    if (!image.read())
        throw AvatarImageError("the bytes are not an image that can be read: " + image.errorString().toStdString());
    // An announced size that is not valid skips the check above, so the sides are measured again
    // after decoding.
    const QSize decoded = image.size();
    if (decoded.width() > maxSourceSide || decoded.height() > maxSourceSide)
        throw AvatarImageError("the image has too many pixels");

    // The lower bound of 1 keeps very flat images alive: 10000 x 10 would otherwise round to
    // height 0.
    const auto proportional = [](int side, int along, int to) {
        return std::max(1, int(std::lround(double(side) * to / along)));
    };
    // 4000 x 3000 becomes 256 x 192; 100 x 1000 would become 256 x 2560, so it is made 102 x 1024.
    QSize scaled(width, proportional(decoded.height(), decoded.width(), width));
    if (scaled.height() > maxHeight)
        scaled = QSize(proportional(decoded.width(), decoded.height(), maxHeight), maxHeight);
    std::optional<QByteArray> png = image.scaledPng(scaled);
    if (!png)
        throw AvatarImageError("the image could not be encoded as PNG");

    AvatarImage avatar;
    avatar.png = std::move(*png);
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
