#pragma once

#include "platform/providers/providers.h"
#include "platform/secrets/secret_store.h"
#include "platform/settings/settings_store.h"

#include <memory>

namespace tembrel {

// The application's one settings file (settingsFilePath()). Reading it throws SettingsFileError when the file
// exists but cannot be read, so that nothing starts empty and overwrites the user's settings.
extern const Provider<std::shared_ptr<SettingsStore>> settingsStoreProvider;

// The desktop keychain, with the application's entries under the service name "Tembrel".
extern const Provider<std::shared_ptr<SecretStore>> secretStoreProvider;

} // namespace tembrel
