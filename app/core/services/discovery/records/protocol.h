#pragma once

#include <QtGlobal>

namespace tembrel::TembrelProtocol {

// The port every instance announces on, serves on and sends to.
inline constexpr quint16 kPort = 54317;
// The protocol version an instance announces and registers with, and assumes of a peer that names none.
inline constexpr char kVersion[] = "1.0";

} // namespace tembrel::TembrelProtocol
