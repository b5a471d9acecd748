/*
 * Pairs two fixed relative paths with the caller's arguments, without checking that either path
 * exists.
 */
#include "host/engine/engine_project.h"

namespace tembrel::host {

EngineProject EngineProject::inDataFolder(QStringList arguments)
{
    return EngineProject{
        .assetFolder = QStringLiteral("data/assets"),
        .applicationLibrary = QStringLiteral("data/app.so"),
        .arguments = std::move(arguments),
    };
}

} // namespace tembrel::host
