#pragma once

#include <QString>

#include <optional>

namespace tembrel::bench {

// Prints one figure as "name: value unit".
void printFigure(const QString &name, double value, const char *unit);

double gbPerSecond(qint64 bytes, double seconds);

// Lets earlier writes reach the disk so that each measurement starts from the same state.
void settle();

// GB/s of writing `bytes` zeros to a new file in the folder, as a receiver does (buffered, no fsync); the file is
// removed afterwards. None when the write fails.
std::optional<double> fileWriteRate(const QString &directory, qint64 bytes);

} // namespace tembrel::bench
