#pragma once

#include <QString>

#include <optional>

namespace tembrel {

// The peer kinds, in their wire order. `unknown` is what any other wire text reads as.
enum class TemDeviceType { mobile, desktop, web, headless, server, unknown };

namespace TemDeviceTypeX {

// Exact, case-sensitive match of the five wire names; anything else, absence included, is `unknown`.
TemDeviceType fromWire(const std::optional<QString> &wire);
// Never a sixth name: `unknown` goes out as "desktop".
QString toWire(TemDeviceType type);

} // namespace TemDeviceTypeX
} // namespace tembrel
