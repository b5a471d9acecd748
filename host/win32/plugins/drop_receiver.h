#pragma once

namespace tembrel::host {

class PluginRegistrar;

// Registered as TEMBREL_DROP_PLUGIN_NAME. Accepts files and folders dropped on the view and sends the event
// "dropped" to the application with their paths (UTF-8), in drop order. Nothing dropped is opened.
void RegisterDropReceiver(PluginRegistrar &registrar);

} // namespace tembrel::host
