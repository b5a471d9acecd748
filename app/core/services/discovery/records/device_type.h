#pragma once

#include "core/services/discovery/records/tem_device_type.h"

#include <QObject>

namespace tembrel {

// The icon kinds of device avatars, exposed to QML as `DeviceType` (DeviceType.Mobile, DeviceType.Laptop, ...).
// Screens show peers as Mobile, Laptop or Desktop; the tablet and the screen are there for the avatar alone. A
// QObject only so that QML can read its enumeration.
class DeviceType : public QObject
{
    Q_OBJECT

public:
    enum Kind { Mobile, Laptop, Desktop, Tablet, Screen };
    Q_ENUM(Kind)

    // The one mapping of a peer's kind onto its avatar, wherever a peer is shown: a phone for mobile peers, a
    // laptop for desktop ones, a monitor for the web, headless, server and unknown kinds.
    static constexpr Kind of(TemDeviceType type)
    {
        switch (type) {
        case TemDeviceType::mobile:
            return Mobile;
        case TemDeviceType::desktop:
            return Laptop;
        case TemDeviceType::web:
        case TemDeviceType::headless:
        case TemDeviceType::server:
        case TemDeviceType::unknown:
            break;
        }
        return Desktop;
    }
};

} // namespace tembrel
