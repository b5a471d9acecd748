/*
 * Backs the theme, AMOLED and language controls with the display preferences. Getters read the
 * providers afresh and keep no copy; setters turn a control's value into a stored choice and hand
 * the notifier's task to write(). The constructor follows the same three providers the getters
 * read.
 */
#include "features/settings/settings_appearance_section.h"

#include "core/services/preferences/display_preferences.h"

namespace tembrel {
namespace {

// The theme's segments in order: light, dark, system.
constexpr std::array kThemeModes{ThemeMode::light, ThemeMode::dark, ThemeMode::system};

} // namespace

SettingsAppearanceSection::SettingsAppearanceSection(ProviderContainer &container, QObject *parent)
    : SettingsSection(container, parent)
{
    follow(themeModeProvider);
    follow(amoledProvider);
    follow(localeProvider);
}

int SettingsAppearanceSection::themeIndex() const
{
    return positionOf(kThemeModes, m_container.read(themeModeProvider));
}

// False in system mode as well, whatever the system itself shows.
bool SettingsAppearanceSection::darkTheme() const
{
    return m_container.read(themeModeProvider) == ThemeMode::dark;
}

bool SettingsAppearanceSection::amoled() const
{
    return m_container.read(amoledProvider);
}

// A locale other than en counts as 0, so the label is then Español.
int SettingsAppearanceSection::languageIndex() const
{
    return m_container.read(localeProvider) == AppLocale::en ? 1 : 0;
}

QString SettingsAppearanceSection::languageLabel() const
{
    return languageIndex() == 1 ? QStringLiteral("English") : QStringLiteral("Español");
}

void SettingsAppearanceSection::setThemeIndex(int index)
{
    // An index outside the three segments, such as 3, gives no mode and writes nothing.
    if (const auto mode = choiceAt(kThemeModes, index))
        write(m_container.notifier(themeModeProvider)->setMode(*mode));
}

void SettingsAppearanceSection::setAmoled(bool enabled)
{
    write(m_container.notifier(amoledProvider)->setEnabled(enabled));
}

void SettingsAppearanceSection::chooseLanguage(int index)
{
    if ((index != 0 && index != 1) || index == languageIndex())
        return;
    write(m_container.notifier(localeProvider)->setLocale(index == 1 ? AppLocaleOption::en : AppLocaleOption::es));
}

} // namespace tembrel
