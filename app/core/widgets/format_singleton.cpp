/*
 * Passes values from QML to the shared formatters, fetching the current locale table on each call
 * for the localised ones.
 */
#include "core/widgets/format_singleton.h"

#include "core/i18n/locale_settings.h"
#include "core/utils/formatters.h"

namespace tembrel {

QString Format::bytes(qint64 count) const
{
    return formatBytes(count);
}

QString Format::bytesLocalised(qint64 count) const
{
    return formatBytesLocalised(count, LocaleSettings::instance().providerTable());
}

QString Format::speed(const QVariant &bytesPerSecond, Unit unit) const
{
    std::optional<double> speed;
    if (bytesPerSecond.isValid() && !bytesPerSecond.isNull())
        speed = bytesPerSecond.toDouble();
    // The unit is cast by number, so both enumerations must keep the same order.
    return formatSpeedInUnit(speed, static_cast<SpeedUnit>(unit));
}

QString Format::relativeTime(qint64 ageMs) const
{
    // Qualified, since the member's name hides the free function.
    return tembrel::relativeTime(std::chrono::milliseconds(ageMs), LocaleSettings::instance().providerTable());
}

} // namespace tembrel
