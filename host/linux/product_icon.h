#pragma once

#include <QIcon>

namespace tembrel::host {

// The product icon in every size the program ships (compiled into the executable from icon/hicolor).
QIcon productIcon();

} // namespace tembrel::host
