#include "features/settings/settings_view_model.h"

#include "core/services/preferences/display_preferences.h"
#include "platform/providers/provider_container.h"

namespace tembrel {

SettingsViewModel::SettingsViewModel(PageContext context, QObject *parent)
    : PageViewModel(std::move(context), QStringLiteral("settings"), parent), _screen(container())
{
    connect(&_screen, &SettingsScreenModel::pushRequested, this, &SettingsViewModel::push);
    connect(&_screen, &SettingsScreenModel::snackBar, this, &PageViewModel::showSnackBar);
}

PageSpec SettingsViewModel::spec()
{
    return {QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Features/Settings/SettingsPage.qml")),
            [](PageContext context) { return std::make_unique<SettingsViewModel>(std::move(context)); }};
}

void SettingsViewModel::setThemeMode(int mode)
{
    if (mode < static_cast<int>(ThemeMode::system) || mode > static_cast<int>(ThemeMode::dark))
        return;
    run(container().notifier(themeModeProvider)->setMode(static_cast<ThemeMode>(mode)));
}

void SettingsViewModel::setAmoled(bool enabled)
{
    run(container().notifier(amoledProvider)->setEnabled(enabled));
}

void SettingsViewModel::setLanguage(int option)
{
    if (option != static_cast<int>(AppLocaleOption::es) && option != static_cast<int>(AppLocaleOption::en))
        return;
    run(container().notifier(localeProvider)->setLocale(static_cast<AppLocaleOption>(option)));
}

void SettingsViewModel::openTrustedDevices()
{
    push(routePaths::trustedDevices);
}

} // namespace tembrel
