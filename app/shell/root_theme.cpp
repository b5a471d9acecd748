#include "shell/root_theme.h"

#include "platform/desktop/desktop_color_scheme.h"
#include "platform/providers/provider_container.h"

namespace tembrel {

ThemeObject::Variant themeVariantFor(ThemeMode mode, bool amoled, bool desktopDark)
{
    const bool dark = mode == ThemeMode::dark || (mode == ThemeMode::system && desktopDark);
    if (!dark)
        return ThemeObject::Variant::Light;
    return amoled ? ThemeObject::Variant::Amoled : ThemeObject::Variant::Dark;
}

RootTheme::RootTheme(ProviderContainer &container, DesktopColorScheme &desktop, QObject *parent)
    : QObject(parent), _desktop(desktop), _mode(container.read(themeModeProvider)),
      _amoled(container.read(amoledProvider))
{
    _modeChanges = container.listen(themeModeProvider, [this](ThemeMode mode) {
        _mode = mode;
        update();
    });
    _amoledChanges = container.listen(amoledProvider, [this](bool amoled) {
        _amoled = amoled;
        update();
    });
    connect(&desktop, &DesktopColorScheme::changed, this, &RootTheme::update);
    update();
}

void RootTheme::update()
{
    const ThemeObject::Variant next = themeVariantFor(_mode, _amoled, _desktop.prefersDark());
    if (next == _variant)
        return;
    _variant = next;
    Q_EMIT variantChanged();
}

} // namespace tembrel
