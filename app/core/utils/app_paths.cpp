#include "core/utils/app_paths.h"

#include <QDir>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <shlobj.h>
#endif

namespace tembrel {

namespace {

// The user's own data folder: on Windows the roaming one (Qt's generic data folder there is the local one).
QString userDataFolder()
{
#ifdef Q_OS_WIN
    PWSTR path = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &path))) {
        const QString folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
        CoTaskMemFree(path);
        return folder;
    }
    CoTaskMemFree(path);
#endif
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

} // namespace

QString appSupportDir()
{
    // Independent of QCoreApplication's names so the tests and the host agree without setting them; the names are
    // the host's company and product names.
    return QDir(userDataFolder()).filePath(QStringLiteral("Tembrel/Tembrel"));
}

QString settingsFilePath()
{
    return QDir(appSupportDir()).filePath(QStringLiteral("settings.json"));
}

} // namespace tembrel
