// Writes a Windows icon file (.ico) from square PNG pictures, one image per picture in the order given: a
// picture of 256 pixels is stored as the PNG itself, smaller ones as 32-bit bitmaps with alpha.
//   write_icon_group <output.ico> <picture.png>...
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <cstdio>
#include <vector>

namespace {

constexpr int kLargestSize = 256;
constexpr quint16 kBitsPerPixel = 32;
constexpr int kDirectorySize = 6;
constexpr int kEntrySize = 16;
constexpr int kBitmapHeaderSize = 40;

void append16(QByteArray &bytes, quint16 value)
{
    const quint16 little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char *>(&little), sizeof(little));
}

void append32(QByteArray &bytes, quint32 value)
{
    const quint32 little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char *>(&little), sizeof(little));
}

// A bitmap image of an icon file: its header (twice the height, for the colour rows and the mask below them),
// the colour rows bottom-up in BGRA, then the one-bit mask (set where the picture is fully transparent).
QByteArray bitmapImage(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const int size = image.width();
    const int maskStride = ((size + 31) / 32) * 4;
    QByteArray bytes;
    append32(bytes, kBitmapHeaderSize);
    append32(bytes, size);
    append32(bytes, size * 2);
    append16(bytes, 1);
    append16(bytes, kBitsPerPixel);
    append32(bytes, 0); // uncompressed
    append32(bytes, size * size * 4 + maskStride * size);
    append32(bytes, 0);
    append32(bytes, 0);
    append32(bytes, 0);
    append32(bytes, 0);
    for (int y = size - 1; y >= 0; --y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < size; ++x)
            append32(bytes, row[x]); // ARGB as a little-endian word is B, G, R, A in memory
    }
    for (int y = size - 1; y >= 0; --y) {
        QByteArray maskRow(maskStride, '\0');
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < size; ++x) {
            if (qAlpha(row[x]) == 0)
                maskRow[x / 8] = static_cast<char>(maskRow[x / 8] | (0x80 >> (x % 8)));
        }
        bytes.append(maskRow);
    }
    return bytes;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fputs("usage: write_icon_group <output.ico> <picture.png>...\n", stderr);
        return 2;
    }
    std::vector<QByteArray> images;
    std::vector<int> sizes;
    for (int index = 2; index < argc; ++index) {
        const QString path = QString::fromLocal8Bit(argv[index]);
        QFile file(path);
        QImage picture;
        QByteArray png;
        if (file.open(QIODevice::ReadOnly))
            png = file.readAll();
        if (!picture.loadFromData(png, "PNG") || picture.width() != picture.height() ||
            picture.width() > kLargestSize) {
            std::fprintf(stderr, "write_icon_group: %s is no square PNG of at most %d pixels\n", argv[index],
                         kLargestSize);
            return 1;
        }
        sizes.push_back(picture.width());
        images.push_back(picture.width() == kLargestSize ? png : bitmapImage(picture));
    }

    QByteArray icon;
    append16(icon, 0);
    append16(icon, 1); // an icon, not a cursor
    append16(icon, static_cast<quint16>(images.size()));
    quint32 offset = kDirectorySize + kEntrySize * static_cast<quint32>(images.size());
    for (size_t index = 0; index < images.size(); ++index) {
        const int size = sizes[index] == kLargestSize ? 0 : sizes[index]; // 0 stands for 256
        icon.append(static_cast<char>(size));
        icon.append(static_cast<char>(size));
        icon.append('\0'); // no palette
        icon.append('\0');
        append16(icon, 1);
        append16(icon, kBitsPerPixel);
        append32(icon, static_cast<quint32>(images[index].size()));
        append32(icon, offset);
        offset += static_cast<quint32>(images[index].size());
    }
    for (const QByteArray &image : images)
        icon.append(image);

    QFile output(QString::fromLocal8Bit(argv[1]));
    if (!output.open(QIODevice::WriteOnly) || output.write(icon) != icon.size() || !output.flush()) {
        std::fprintf(stderr, "write_icon_group: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
