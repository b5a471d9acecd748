#pragma once

#include "app/app_entry.h"

#include <QObject>

namespace tembrel {

// The channel object a native plug-in of the host published on the engine under its registration name, or null
// when no such plug-in is registered (a test engine, another host). `engine` is the QML engine, seen only as the
// object that carries the property.
QObject *findNativeChannel(const QObject *engine, const char *registrationName);

} // namespace tembrel
