#pragma once

#include <QString>

namespace tembrel {

// Writes one console line "[Tembrel/<area>] <message>" and flushes it. There are no levels: a line is either
// worth printing or it is not written.
void logLine(const QString &area, const QString &message);

// What a diagnosis writes where a stack trace would go: C++ exceptions carry none.
inline QString noStackTrace()
{
    return QStringLiteral("(no stack)");
}

} // namespace tembrel
