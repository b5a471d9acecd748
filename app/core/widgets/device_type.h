#pragma once

#include "core/services/discovery/records/tem_device_type.h"

namespace tembrel {

// The icon kinds of device avatars, in the order of DeviceAvatar.Type in QML. Screens show peers as mobile,
// laptop or desktop; the tablet and the screen are there for the avatar alone.
enum class DeviceType { mobile, laptop, desktop, tablet, screen };

// A phone for mobile peers, a laptop for desktop ones, a monitor for the web, headless, server and unknown kinds.
constexpr DeviceType deviceTypeOf(TemDeviceType type)
{
    switch (type) {
    case TemDeviceType::mobile:
        return DeviceType::mobile;
    case TemDeviceType::desktop:
        return DeviceType::laptop;
    case TemDeviceType::web:
    case TemDeviceType::headless:
    case TemDeviceType::server:
    case TemDeviceType::unknown:
        break;
    }
    return DeviceType::desktop;
}

} // namespace tembrel
