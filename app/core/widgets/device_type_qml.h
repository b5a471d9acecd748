#pragma once

#include "core/services/discovery/records/device_type.h"

#include <QtQml/qqmlregistration.h>

namespace tembrel {

// The avatar kinds for QML, as the enumeration `DeviceType` (DeviceType.Mobile, DeviceType.Laptop, ...).
struct DeviceTypeForeign
{
    Q_GADGET
    QML_FOREIGN(tembrel::DeviceType)
    QML_NAMED_ELEMENT(DeviceType)
    QML_UNCREATABLE("only its kinds are read")
};

} // namespace tembrel
