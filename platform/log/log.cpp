/*
 * Encodes the line as UTF-8 and writes it to standard output in one call, then flushes.
 */
#include "platform/log/log.h"

#include <cstdio>

namespace tembrel {

void logLine(const QString &area, const QString &message)
{
    const QByteArray line = QStringLiteral("[Tembrel/%1] %2\n").arg(area, message).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

} // namespace tembrel
