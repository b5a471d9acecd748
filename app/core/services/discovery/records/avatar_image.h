#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace tembrel {

// Given bytes cannot become this device's avatar: not an image, or beyond the limits below. The old avatar stays.
class AvatarImageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The avatar as it is stored, served and announced.
struct AvatarImage
{
    // Every avatar is this wide; the height follows the image's proportions.
    static constexpr int width = 256;
    // An image that would be taller at that width is made this high instead, its width in proportion, so a thin
    // strip never becomes a picture of millions of pixels.
    static constexpr int maxHeight = 1024;
    // Given bytes beyond this are refused before decoding.
    static constexpr qsizetype maxInputBytes = 32 * 1024 * 1024;
    // Source images with more pixels, or a longer side, are refused before decoding (30 million pixels stay
    // under the image reader's own allocation limit).
    static constexpr qint64 maxSourcePixels = 30'000'000;
    static constexpr int maxSourceSide = 16'384;
    // What peers fetch at most; a stored avatar file beyond it is not read.
    static constexpr qsizetype maxPngBytes = 2 * 1024 * 1024;

    QByteArray png;
    // The first 16 lower-case hex digits of the SHA-256 of `png`.
    QString hash;

    // Decodes the first frame, scales it to `width` (smaller images are enlarged), or to `maxHeight` when it would
    // be taller, and encodes it as PNG. Throws AvatarImageError for bytes that do not decode or break a limit. Safe
    // on a worker thread.
    static AvatarImage fromBytes(const QByteArray &bytes);

    static QString hashOf(const QByteArray &png);
};

} // namespace tembrel
