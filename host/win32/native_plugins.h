#pragma once

namespace tembrel::host {

class Engine;

// Registers the drop receiver, then the file and folder picker, each under its own registration name.
void RegisterNativePlugins(Engine &engine);

} // namespace tembrel::host
