/*
 * Fetches one registrar per plug-in name from the engine and lets each plug-in attach its
 * callbacks to it.
 */
#include "host/win32/native_plugins.h"

#include "app/app_entry.h"
#include "host/win32/engine/engine.h"
#include "host/win32/plugins/drop_receiver.h"
#include "host/win32/plugins/file_picker.h"

namespace tembrel::host {

void RegisterNativePlugins(Engine &engine)
{
    RegisterDropReceiver(*engine.registrarForPlugin(TEMBREL_DROP_PLUGIN_NAME));
    RegisterFilePicker(*engine.registrarForPlugin(TEMBREL_PICKER_PLUGIN_NAME));
}

} // namespace tembrel::host
