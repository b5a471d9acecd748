#pragma once

#include "core/engine/device_type.h"

#include <QtQml/qqmlregistration.h>

namespace tembrel {

// The avatar kinds for QML, as the enumeration `DeviceType` (DeviceType.Mobile, DeviceType.Laptop, ...).
namespace DeviceTypeForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(tembrel::DeviceType)
QML_NAMED_ELEMENT(DeviceType)
} // namespace DeviceTypeForeign

} // namespace tembrel
