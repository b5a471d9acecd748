#include "core/utils/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace tembrel {

QString appSupportDir()
{
    // Independent of QCoreApplication's names so the tests and the host agree without setting them.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QStringLiteral("Tembrel/Tembrel"));
}

QString settingsFilePath()
{
    return QDir(appSupportDir()).filePath(QStringLiteral("settings.json"));
}

} // namespace tembrel
