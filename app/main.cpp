#include "app/app_entry.h"
#include "app/app_shell.h"
#include "core/i18n/locale_settings.h"
#include "core/services/discovery/service/discovery_latency.h"
#include "core/services/transfer/files/app_cache_sweep.h"
#include "core/theme/bundled_fonts.h"
#include "core/utils/licence_registry.h"
#include "platform/async/guard.h"
#include "platform/log/log.h"
#include "platform/memory/allocator_tuning.h"
#include "shell/screen_table.h"
#include "shell/shell_plugins.h"
#include "startup/app_root.h"

#include <QCoreApplication>
#include <QLocale>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>

Q_IMPORT_QML_PLUGIN(Tembrel_UiPlugin)

namespace {

const char kRootComponent[] = "qrc:/qt/qml/Tembrel/App/Main.qml";

// English when the platform's language is English, Spanish (the base language) otherwise. QLocale already
// maps deprecated subtags ("iw" to "he") onto their current codes.
tembrel::AppLocale startLocale()
{
    const QString code = QLocale::languageToCode(QLocale::system().language());
    return code == QLatin1String("en") ? tembrel::AppLocale::en : tembrel::AppLocale::es;
}

} // namespace

extern "C" TEMBREL_APP_EXPORT const char *tembrel_app_main(const char *assetDir, int, const char *const *)
{
    tembrel::logLine(QStringLiteral("main"), QStringLiteral(">>> main() ENTERED"));
    tembrel::tuneAllocatorForStreaming();
    // One style for every control, whatever the platform would pick.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // The faces must be registered before the first text is measured.
    for (const QString &failed : tembrel::loadBundledFonts(QString::fromUtf8(assetDir)))
        tembrel::logLine(QStringLiteral("main"), QStringLiteral("font not loaded: %1").arg(failed));
    // Not awaited: the English table arrives a turn later and the screens follow it.
    (void)tembrel::LocaleSettings::instance().setLocale(startLocale());
    // Discovery's latency lines count from here.
    tembrel::DiscoveryLatency::recordAppLaunch();
    // What an earlier run left in the temporary folder goes; nobody waits for it.
    tembrel::spawn(QStringLiteral("main"), tembrel::sweepAppCache());
    // Every service lives in this one container until the application quits; a page that cannot be built shows
    // the error view in its place (the page factory's own fallback).
    static bool started = false;
    if (!std::exchange(started, true)) {
        for (tembrel::LicenceEntry &entry : tembrel::bundledFontLicences())
            tembrel::LicenceRegistry::instance().add(std::move(entry));
        tembrel::EngineSetup setup;
        setup.assetsDir = QString::fromUtf8(assetDir);
        tembrel::AppShell::prepare(
            new tembrel::AppRoot(std::move(setup), tembrel::shellRoutes(), QCoreApplication::instance()));
    }
    return kRootComponent;
}

static_assert(std::is_same_v<decltype(&tembrel_app_main), TembrelAppEntry>);
