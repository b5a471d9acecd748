#pragma once

#include "platform/providers/providers.h"
#include "platform/secrets/secret_store.h"

#include <QHostAddress>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tembrel {

class ProviderContainer;

// Where one engine keeps its files and what it binds. A field left empty keeps the application's own choice, so
// the application gives only the asset folder; tests and a second engine in one process give the rest.
struct EngineSetup
{
    // The asset folder the host hands to the entry point: the browser page serves its fonts.
    QString assetsDir;
    // The settings file and the avatar image; by default the support folder below the user's data folder.
    std::optional<QString> supportDir;
    // By default "Downloads/Tembrel recibidos" below HOME.
    std::optional<QString> receiveDir;
    // By default 54317; 0 binds a free port.
    std::optional<quint16> port;
    // By default every IPv4 interface.
    std::optional<QHostAddress> bindAddress;
    // By default the desktop keychain.
    std::shared_ptr<SecretStore> secrets;
    // Further replacements (a discovery transport, say), given to the container after the ones above.
    std::vector<ProviderOverride> extraOverrides;
};

// The provider overrides that make a container into the engine described by `setup`.
std::vector<ProviderOverride> engineOverrides(const EngineSetup &setup);

} // namespace tembrel
