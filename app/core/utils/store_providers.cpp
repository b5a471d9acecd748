/*
 * Defines the providers of the settings and secret stores, each with a factory that needs nothing
 * from other providers.
 */
#include "core/utils/store_providers.h"

#include "core/utils/app_paths.h"
#include "platform/secrets/keychain_secret_store.h"

namespace tembrel {

const Provider<std::shared_ptr<SettingsStore>>
    settingsStoreProvider([](const Ref &) { return std::make_shared<SettingsStore>(settingsFilePath()); },
                          QStringLiteral("settingsStore"));

// The explicit return type makes the lambda yield the interface pointer.
const Provider<std::shared_ptr<SecretStore>> secretStoreProvider(
    [](const Ref &) -> std::shared_ptr<SecretStore> {
        return std::make_shared<KeychainSecretStore>(QStringLiteral("Tembrel"));
    },
    QStringLiteral("secretStore"));

} // namespace tembrel
