#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>

namespace tembrel::test {

// Relative path → SHA-256 (hex) of every file below `root`; folders map to a marker, so an empty one counts too,
// and an unreadable file to another. Two trees are equal when names, nesting and bytes all are.
inline QMap<QString, QByteArray> treeOf(const QString &root)
{
    QMap<QString, QByteArray> tree;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = base.relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            tree.insert(relative + QLatin1Char('/'), QByteArrayLiteral("<folder>"));
            continue;
        }
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        const bool read = file.open(QIODevice::ReadOnly) && hash.addData(&file);
        tree.insert(relative, read ? hash.result().toHex() : QByteArrayLiteral("<unreadable>"));
    }
    return tree;
}

// `size` bytes that tell every position of a file, and files of different seeds, apart: a piece read from the
// wrong place or the wrong file shows.
inline QByteArray patternedBytes(qint64 size, int seed = 0)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 11 + i / 4093 + seed * 13) & 0xff);
    return bytes;
}

// Writes `bytes` to a new or emptied file at `path`; false when it cannot.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace tembrel::test
