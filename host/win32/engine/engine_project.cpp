/*
 * Fills an EngineProject with the fixed layout of the data folder; only the arguments vary, and
 * they are moved in.
 */
#include "host/win32/engine/engine_project.h"

namespace tembrel::host {

EngineProject EngineProject::inDataFolder(std::vector<std::string> arguments)
{
    const std::wstring folder = L"data";
    return EngineProject{
        .assetFolder = folder + L"\\assets",
        .icuDataFile = folder + L"\\icudtl.dat",
        .applicationLibrary = folder + L"\\app.so",
        .arguments = std::move(arguments),
    };
}

} // namespace tembrel::host
