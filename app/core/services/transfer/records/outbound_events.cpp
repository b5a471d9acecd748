/*
 * Makes send ids from the clock and a counter, both written in base 36.
 */
#include "core/services/transfer/records/outbound_events.h"

#include <algorithm>

namespace tembrel {

QString toBase36(quint64 value)
{
    return QString::number(value, 36);
}

QString OutboundSendIds::next(Timestamp now)
{
    // A time before 1970 counts as 0; cast directly, it would wrap to a huge number.
    const auto micros = static_cast<quint64>(std::max<qint64>(0, now.microsecondsSinceEpoch()));
    return QStringLiteral("out-") + toBase36(micros) + u'-' + toBase36(m_counter++);
}

} // namespace tembrel
