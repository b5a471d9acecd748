/*
 * Maps device kinds to their wire names and back by searching one table in both directions.
 */
#include "core/services/discovery/records/tem_device_type.h"

#include <array>
#include <utility>

namespace tembrel::TemDeviceTypeX {
namespace {

// The unknown kind has no entry, so a search for it falls through to the last return.
constexpr std::array<std::pair<TemDeviceType, QStringView>, 5> kWireNames{{
    {TemDeviceType::mobile, u"mobile"},
    {TemDeviceType::desktop, u"desktop"},
    {TemDeviceType::web, u"web"},
    {TemDeviceType::headless, u"headless"},
    {TemDeviceType::server, u"server"},
}};

} // namespace

TemDeviceType fromWire(const std::optional<QString> &wire)
{
    if (wire) {
        for (const auto &[type, name] : kWireNames) {
            // The match is exact: "Mobile" gives unknown.
            if (*wire == name)
                return type;
        }
    }
    return TemDeviceType::unknown;
}

QString toWire(TemDeviceType type)
{
    for (const auto &[known, name] : kWireNames) {
        if (known == type)
            return name.toString();
    }
    // Unknown is written as "desktop", so it does not survive a round trip.
    return QStringLiteral("desktop");
}

} // namespace tembrel::TemDeviceTypeX
