#pragma once

#include "core/routing/page_view_model.h"

#include <QtQml/qqmlregistration.h>

namespace tembrel {

// The settings screen. Its setters change the state at once and write in the background: a failed write is
// logged and never ends the process. Until the screen is built its page shows the top bar only.
class SettingsViewModel : public PageViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page factory")

public:
    explicit SettingsViewModel(PageContext context, QObject *parent = nullptr);
    static PageSpec spec();
    Q_INVOKABLE void setThemeMode(int mode);
    Q_INVOKABLE void setAmoled(bool enabled);
    Q_INVOKABLE void setLanguage(int option);
    Q_INVOKABLE void openTrustedDevices();
};

} // namespace tembrel
