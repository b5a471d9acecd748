#pragma once

#include "core/services/discovery/records/device_type.h"
#include "core/utils/file_item_kind.h"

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

// The file row kinds for QML, as the enumeration `FileItemKind` (FileItemKind.Image, FileItemKind.Doc, ...).
struct FileItemKindForeign
{
    Q_GADGET
    QML_FOREIGN(tembrel::FileItemKind)
    QML_NAMED_ELEMENT(FileItemKind)
    QML_UNCREATABLE("only its kinds are read")
};

} // namespace tembrel
