#pragma once

#include <QString>
#include <QStringList>

namespace tembrel::host {

// What the engine is started from. The paths are relative to the folder of the executable.
struct EngineProject
{
    QString assetFolder;
    QString applicationLibrary;
    QStringList arguments; // passed to the application's entry point

    // The layout beside the executable: data/assets and data/app.so.
    static EngineProject inDataFolder(QStringList arguments);
};

} // namespace tembrel::host
