/*
 * Decodes an image from bytes in memory through a QImageReader on a QBuffer, keeps the decoded
 * frame, and re-encodes it as PNG at a requested size.
 */
#include "platform/image/image_bytes.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace tembrel {

// `reader` works on `source` through a pointer, so `source` is declared first and destroyed last.
struct ImageBytes::State
{
    QBuffer source;
    QImageReader reader;
    QImage image;
};

ImageBytes::ImageBytes(const QByteArray &bytes) : m_state(std::make_unique<State>())
{
    m_state->source.setData(bytes);
    m_state->source.open(QIODevice::ReadOnly);
    m_state->reader.setDevice(&m_state->source);
    m_state->reader.setDecideFormatFromContent(true);
}

// Defaulted here because unique_ptr needs the complete State to delete it.
ImageBytes::~ImageBytes() = default;

QSize ImageBytes::announcedSize() const
{
    return m_state->reader.size();
}

bool ImageBytes::read()
{
    m_state->image = m_state->reader.read();
    return !m_state->image.isNull();
}

QString ImageBytes::errorString() const
{
    return m_state->reader.errorString();
}

QSize ImageBytes::size() const
{
    // A null QImage reports 0 x 0, which QSize counts as valid; the default QSize is invalid.
    return m_state->image.isNull() ? QSize() : m_state->image.size();
}

std::optional<QByteArray> ImageBytes::scaledPng(QSize size) const
{
    // Without a decoded frame this gives a null image, which save() refuses, so the result is
    // nullopt.
    const QImage scaled = m_state->image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer target(&png);
    target.open(QIODevice::WriteOnly);
    if (!scaled.save(&target, "PNG"))
        return std::nullopt;
    return png;
}

QStringList readableImagePatterns()
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    return patterns;
}

} // namespace tembrel
