/*
 * Makes a block of test bytes and fills files by repeating it.
 */
#include "bench/support/send_data.h"

#include <QFile>

#include <algorithm>

namespace tembrel::bench {

QByteArray sendPattern()
{
    QByteArray piece(1024 * 1024, Qt::Uninitialized);
    // i * 31 alone repeats every 256 bytes; i / 4093 shifts it by one every 4093, so byte 4093 is
    // 164 instead of 163.
    for (qint64 i = 0; i < piece.size(); ++i)
        piece[i] = static_cast<char>((i * 31 + i / 4093) & 0xff);
    return piece;
}

bool writeFilledFile(const QString &path, const QByteArray &piece, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (qint64 written = 0; written < bytes; written += piece.size()) {
        // 2.5 MiB from a 1 MiB piece takes lengths of 1, 1 and 0.5 MiB.
        const qint64 length = std::min<qint64>(piece.size(), bytes - written);
        if (file.write(piece.constData(), length) != length)
            return false;
    }
    return true;
}

} // namespace tembrel::bench
