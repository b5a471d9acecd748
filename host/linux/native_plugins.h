#pragma once

namespace tembrel::host {

class ViewController;

// Registers the native plug-ins the application uses, in this order: the drop receiver, then the picker. The
// application reaches them only through their channels, by registration name.
void registerNativePlugins(ViewController &viewController);

} // namespace tembrel::host
