#pragma once

namespace tembrel {

// The unit of displayed speeds; stored by its name ("mbps", "mbPerSec", "gbPerSec").
enum class SpeedUnit { mbps, mbPerSec, gbPerSec };

} // namespace tembrel
