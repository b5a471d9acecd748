#pragma once

#include <string>
#include <vector>

namespace tembrel::host {

// What the engine is started from. The three paths are relative; the engine resolves them against the folder
// of the executable.
struct EngineProject
{
    std::wstring assetFolder;
    std::wstring icuDataFile;
    std::wstring applicationLibrary;
    std::vector<std::string> arguments; // UTF-8, passed to the application's entry point

    // The layout beside the executable: data\assets, data\icudtl.dat and data\app.so.
    static EngineProject inDataFolder(std::vector<std::string> arguments);
};

} // namespace tembrel::host
