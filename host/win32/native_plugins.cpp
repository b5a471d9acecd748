#include "host/win32/native_plugins.h"

#include "host/win32/engine/engine.h"
#include "host/win32/plugins/drop_receiver.h"
#include "host/win32/plugins/file_picker.h"

namespace tembrel::host {

void RegisterNativePlugins(Engine &engine)
{
    RegisterDropReceiver(*engine.registrarForPlugin(kDropReceiverName));
    RegisterFilePicker(*engine.registrarForPlugin(kFilePickerName));
}

} // namespace tembrel::host
