#pragma once

#include <array>

namespace tembrel::host {

// The sizes, in pixels, in which the product icon ships.
inline constexpr std::array kProductIconSizes = {256, 128, 64, 48, 40, 32, 24, 20, 16};

} // namespace tembrel::host
