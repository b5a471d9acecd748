#pragma once

#include <QByteArray>
#include <QString>

namespace tembrel::bench {

// The benchmarks' send bytes: 1 MiB of a pattern that no compression or cache guesses.
QByteArray sendPattern();

// Writes `bytes` bytes made of `piece` repeated (the last one cut) to a new file at `path`; false when it fails.
bool writeFilledFile(const QString &path, const QByteArray &piece, qint64 bytes);

} // namespace tembrel::bench
