// Writes the product icon in every shipped size: <folder>/<n>x<n>/apps/tembrel.png. Each size is painted at its
// own resolution rather than scaled from the largest, so the small ones stay sharp.
#include "host/icon/product_icon_sizes.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

QImage paintIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;

    // A rounded tile in the accent colour, lighter at the top.
    const qreal inset = s * 0.04;
    const QRectF tile(inset, inset, s - 2 * inset, s - 2 * inset);
    QLinearGradient gradient(tile.topLeft(), tile.bottomLeft());
    gradient.setColorAt(0.0, QColor(0x22, 0xD3, 0xEE));
    gradient.setColorAt(1.0, QColor(0x06, 0x86, 0xD4));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(tile, s * 0.22, s * 0.22);

    // Two arrows passing each other: something going out, something coming in.
    QPen pen(Qt::white, s * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal head = s * 0.12;
    QPainterPath out;
    out.moveTo(s * 0.26, s * 0.38);
    out.lineTo(s * 0.72, s * 0.38);
    out.moveTo(s * 0.72 - head, s * 0.38 - head);
    out.lineTo(s * 0.72, s * 0.38);
    out.lineTo(s * 0.72 - head, s * 0.38 + head);
    QPainterPath in;
    in.moveTo(s * 0.74, s * 0.64);
    in.lineTo(s * 0.28, s * 0.64);
    in.moveTo(s * 0.28 + head, s * 0.64 - head);
    in.lineTo(s * 0.28, s * 0.64);
    in.lineTo(s * 0.28 + head, s * 0.64 + head);
    painter.drawPath(out);
    painter.drawPath(in);
    painter.end();
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("usage: make_product_icon <hicolor folder>\n", stderr);
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (const int size : tembrel::host::kProductIconSizes) {
        const QString folder = root.filePath(QStringLiteral("%1x%1/apps").arg(size));
        const QString file = QDir(folder).filePath(QStringLiteral("tembrel.png"));
        if (!QDir().mkpath(folder) || !paintIcon(size).save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
