#pragma once

#include "core/utils/app_paths.h"
#include "platform/providers/provider_container.h"
#include "platform/providers/providers.h"
#include "platform/settings/settings_store.h"

#include <memory>

namespace tembrel {

// The application's one settings store, in the support folder. Tests override it with a store on a file of
// their own.
inline const Provider<std::shared_ptr<SettingsStore>>
    settingsStoreProvider([](const Ref &) { return std::make_shared<SettingsStore>(settingsFilePath()); },
                          QStringLiteral("settingsStore"));

} // namespace tembrel
