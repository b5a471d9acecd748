/*
 * Gives each native plug-in the registrar obtained under its name; EngineWindow runs this once the
 * controller exists and before it forces the first frame.
 */
#include "host/linux/native_plugins.h"

#include "app/app_entry.h"
#include "host/engine/view_controller.h"
#include "host/plugins/drop/drop_plugin.h"
#include "host/plugins/picker/picker_plugin.h"

namespace tembrel::host {

void registerNativePlugins(ViewController &viewController)
{
    registerDropPlugin(*viewController.registrarForPlugin(QStringLiteral(TEMBREL_DROP_PLUGIN_NAME)));
    registerPickerPlugin(*viewController.registrarForPlugin(QStringLiteral(TEMBREL_PICKER_PLUGIN_NAME)));
}

} // namespace tembrel::host
