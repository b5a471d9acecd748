#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tembrel {

// An image held as bytes in memory, read with Qt's image readers (the format decided from the content, the
// first frame). Safe on a worker thread.
class ImageBytes
{
public:
    explicit ImageBytes(const QByteArray &bytes);
    ~ImageBytes();
    ImageBytes(const ImageBytes &) = delete;
    ImageBytes &operator=(const ImageBytes &) = delete;

    // The size the bytes' header announces, before decoding; invalid when it announces none.
    QSize announcedSize() const;
    // Decodes the first frame; false when it cannot be read, with the reader's reason in errorString().
    bool read();
    QString errorString() const;
    // The decoded frame's size; invalid before a successful read().
    QSize size() const;
    // The decoded frame scaled smoothly to exactly `size` and encoded as PNG; nothing when encoding fails.
    std::optional<QByteArray> scaledPng(QSize size) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The file name patterns ("*.png") of every format Qt's image readers decode in this build, plug-ins included.
QStringList readableImagePatterns();

} // namespace tembrel
