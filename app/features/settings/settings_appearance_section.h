#pragma once

#include "features/settings/settings_section.h"

namespace tembrel {

// The appearance group (theme mode, AMOLED switch and language) and what the top bar's theme button offers.
class SettingsAppearanceSection : public SettingsSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings view model")
    Q_PROPERTY(int themeIndex READ themeIndex NOTIFY changed)
    Q_PROPERTY(bool darkTheme READ darkTheme NOTIFY changed)
    Q_PROPERTY(bool amoled READ amoled NOTIFY changed)
    Q_PROPERTY(int languageIndex READ languageIndex NOTIFY changed)
    Q_PROPERTY(QString languageLabel READ languageLabel NOTIFY changed)

public:
    explicit SettingsAppearanceSection(ProviderContainer &container, QObject *parent = nullptr);

    int themeIndex() const;
    bool darkTheme() const;
    bool amoled() const;
    int languageIndex() const;
    QString languageLabel() const;

    Q_INVOKABLE void setThemeIndex(int index);
    Q_INVOKABLE void setAmoled(bool enabled);
    // 0 Spanish, 1 English; the current language changes nothing.
    Q_INVOKABLE void chooseLanguage(int index);
};

} // namespace tembrel
