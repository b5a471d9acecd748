/*
 * Reduces three inputs to one theme variant. The mode and the AMOLED switch are copied into
 * members when they change, the desktop's preference is asked afresh, and update() signals only if
 * the result differs.
 */
#include "shell/root_theme.h"

#include "platform/desktop/desktop_color_scheme.h"
#include "platform/providers/provider_container.h"

namespace tembrel {

AppTheme::Variant themeVariantFor(ThemeMode mode, bool amoled, bool desktopDark)
{
    // The desktop counts only in system mode: system with a dark desktop and AMOLED on gives
    // Amoled, light mode gives Light whatever the other two say.
    const bool dark = mode == ThemeMode::dark || (mode == ThemeMode::system && desktopDark);
    if (!dark)
        return AppTheme::Variant::Light;
    return amoled ? AppTheme::Variant::Amoled : AppTheme::Variant::Dark;
}

RootTheme::RootTheme(ProviderContainer &container, DesktopColorScheme &desktop, QObject *parent)
    : QObject(parent), m_desktop(desktop), m_mode(container.read(themeModeProvider)),
      m_amoled(container.read(amoledProvider))
{
    m_modeChanges = container.listen(themeModeProvider, [this](ThemeMode mode) {
        m_mode = mode;
        update();
    });
    m_amoledChanges = container.listen(amoledProvider, [this](bool amoled) {
        m_amoled = amoled;
        update();
    });
    connect(&desktop, &DesktopColorScheme::changed, this, &RootTheme::update);
    // Replaces the initial Light with the real variant before the constructor's caller can read
    // it.
    update();
}

void RootTheme::update()
{
    const AppTheme::Variant next = themeVariantFor(m_mode, m_amoled, m_desktop.prefersDark());
    if (next == m_variant)
        return;
    m_variant = next;
    Q_EMIT variantChanged();
}

} // namespace tembrel
