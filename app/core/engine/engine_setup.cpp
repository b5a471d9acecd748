/*
 * Turns an engine description into the list of provider replacements a container is built with.
 * Each field that is set adds its override and an unset one adds nothing, which leaves the
 * provider's own default in force. The caller's extra overrides come last, in their given order.
 */
#include "core/engine/engine_setup.h"

#include "core/engine/discovery_providers.h"
#include "core/engine/transfer_service_providers.h"
#include "core/services/discovery/settings/local_device_info_notifier.h"
#include "core/utils/store_providers.h"
#include "platform/providers/provider_container.h"
#include "platform/settings/settings_store.h"

#include <QDir>

namespace tembrel {

std::vector<ProviderOverride> engineOverrides(const EngineSetup &setup)
{
    std::vector<ProviderOverride> overrides;
    if (!setup.assetsDir.isEmpty())
        overrides.push_back(appAssetsDirProvider.overrideWithValue(setup.assetsDir));
    if (setup.supportDir) {
        // Copied because the factories below run later, when the container first needs the
        // provider, and the setup may be gone by then.
        const QString folder = *setup.supportDir;
        overrides.push_back(settingsStoreProvider.overrideWith([folder](const Ref &) {
            return std::make_shared<SettingsStore>(QDir(folder).filePath(QStringLiteral("settings.json")));
        }));
        // The store is read through its provider, so the identity uses the same settings file as
        // everything else in this container.
        overrides.push_back(localDeviceInfoProvider.overrideWith([folder](const Ref &ref) {
            return std::make_shared<LocalDeviceInfoNotifier>(ref.read(settingsStoreProvider), folder);
        }));
    }
    if (setup.receiveDir)
        overrides.push_back(transferReceiveDirProvider.overrideWithValue(*setup.receiveDir));
    // Tests whether a port was given, not its value: a given 0 is passed on too.
    if (setup.port)
        overrides.push_back(transferServerPortProvider.overrideWithValue(*setup.port));
    if (setup.bindAddress)
        overrides.push_back(transferServerAddressProvider.overrideWithValue(*setup.bindAddress));
    if (setup.secrets)
        overrides.push_back(secretStoreProvider.overrideWithValue(setup.secrets));
    overrides.insert(overrides.end(), setup.extraOverrides.begin(), setup.extraOverrides.end());
    return overrides;
}

} // namespace tembrel
