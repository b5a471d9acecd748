#pragma once

#include "core/routing/page_view_model.h"
#include "features/settings/settings_screen_model.h"

#include <QtQml/qqmlregistration.h>

namespace tembrel {

// The settings screen. Its setters change the state at once and write in the background: a failed write is
// logged and never ends the process. Every row's value and action is on `screen`.
class SettingsViewModel : public tembrel::PageViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page factory")
    Q_PROPERTY(tembrel::SettingsScreenModel *screen READ screen CONSTANT)

public:
    explicit SettingsViewModel(PageContext context, QObject *parent = nullptr);
    Q_INVOKABLE void setThemeMode(int mode);
    Q_INVOKABLE void setAmoled(bool enabled);
    Q_INVOKABLE void setLanguage(int option);
    Q_INVOKABLE void openTrustedDevices();
    SettingsScreenModel *screen() { return &_screen; }

private:
    SettingsScreenModel _screen;
};

} // namespace tembrel
