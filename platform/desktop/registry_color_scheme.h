#pragma once

#include "platform/desktop/desktop_color_scheme.h"

#include <windows.h>

class QWinEventNotifier;

namespace tembrel {

// Reads the user's app theme from the registry value "AppsUseLightTheme" of
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize (0: dark, else light; absent:
// no preference), the value the host's title bar follows too, and follows its changes.
class RegistryColorScheme : public DesktopColorScheme
{
    Q_OBJECT

public:
    explicit RegistryColorScheme(QObject *parent = nullptr);
    ~RegistryColorScheme() override;

private:
    void readValue();
    void watchKey();

    HKEY m_key = nullptr;
    HANDLE m_changed = nullptr;
    QWinEventNotifier *m_notifier = nullptr;
};

} // namespace tembrel
