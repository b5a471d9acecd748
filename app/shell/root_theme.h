#pragma once

#include "core/services/preferences/display_preferences.h"
#include "core/theme/app_theme.h"
#include "platform/async/subscription.h"

#include <QObject>

namespace tembrel {

class DesktopColorScheme;
class ProviderContainer;

// The theme for a mode: light for light, dark (AMOLED when switched on) for dark, and for "system" whichever the
// desktop prefers.
AppTheme::Variant themeVariantFor(ThemeMode mode, bool amoled, bool desktopDark);

// The theme the root shows, following the theme mode, the AMOLED switch and the desktop's preference, each
// change at once.
class RootTheme : public QObject
{
    Q_OBJECT

public:
    RootTheme(ProviderContainer &container, DesktopColorScheme &desktop, QObject *parent = nullptr);

    AppTheme::Variant variant() const { return m_variant; }

Q_SIGNALS:
    void variantChanged();

private:
    void update();

    DesktopColorScheme &m_desktop;
    ThemeMode m_mode;
    bool m_amoled;
    AppTheme::Variant m_variant = AppTheme::Variant::Light;
    Subscription m_modeChanges;
    Subscription m_amoledChanges;
};

} // namespace tembrel
