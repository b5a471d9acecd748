#pragma once

#include "core/i18n/app_locale.h"
#include "core/utils/speed_unit.h"
#include "core/utils/store_providers.h"
#include "platform/providers/provider_container.h"
#include "platform/providers/providers.h"

#include <QCoroTask>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

namespace tembrel {

class LocaleSettings;
class SettingsStore;

inline const QString kThemeModeKey = QStringLiteral("tembrel.themeMode");
inline const QString kAmoledKey = QStringLiteral("tembrel.amoled");
inline const QString kLocaleKey = QStringLiteral("tembrel.locale");
inline const QString kSpeedUnitKey = QStringLiteral("tembrel.speedUnit");
inline const QString kRefreshIntervalKey = QStringLiteral("tembrel.refreshInterval");

enum class ThemeMode { system, light, dark };
// The language choices of the settings; stored by name.
enum class AppLocaleOption { es, en };

// The cadence of the transfer queue's visual refresh.
enum class RefreshInterval { fluid, balanced, economy };
QString refreshIntervalId(RefreshInterval interval);
std::chrono::milliseconds refreshIntervalPeriod(RefreshInterval interval);
// The interval whose id equals the text exactly; none for anything else.
std::optional<RefreshInterval> refreshIntervalFromId(const QString &id);

QString themeModeName(ThemeMode mode);
QString speedUnitName(SpeedUnit unit);
// The platform's language as a locale: English when it is "en", Spanish otherwise.
AppLocale deviceLocale();

// A preference held as state, loaded from the settings store in a later turn after creation (the default
// holds until then) and written back on every change: the state changes first, so views follow at once.
template <typename S> class PreferenceNotifier : public StateNotifier<S>
{
public:
    PreferenceNotifier(S initial, std::shared_ptr<SettingsStore> store)
        : StateNotifier<S>(std::move(initial)), m_store(std::move(store))
    {
    }

protected:
    // Applies a loaded value unless a setter has already chosen one.
    void applyLoaded(S value)
    {
        if (!m_chosen)
            this->setState(std::move(value));
    }
    void choose(S value)
    {
        m_chosen = true;
        this->setState(std::move(value));
    }

    std::shared_ptr<SettingsStore> m_store;

private:
    bool m_chosen = false;
};

class ThemeNotifier : public PreferenceNotifier<ThemeMode>
{
public:
    explicit ThemeNotifier(std::shared_ptr<SettingsStore> store);
    QCoro::Task<> setMode(ThemeMode mode);
    // The top bars' light/dark button: a dark choice becomes light, light and system become dark.
    QCoro::Task<> toggle();
};

class AmoledNotifier : public PreferenceNotifier<bool>
{
public:
    explicit AmoledNotifier(std::shared_ptr<SettingsStore> store);
    QCoro::Task<> setEnabled(bool enabled);
};

class SpeedUnitNotifier : public PreferenceNotifier<SpeedUnit>
{
public:
    explicit SpeedUnitNotifier(std::shared_ptr<SettingsStore> store);
    QCoro::Task<> setUnit(SpeedUnit unit);
};

class RefreshIntervalNotifier : public PreferenceNotifier<RefreshInterval>
{
public:
    explicit RefreshIntervalNotifier(std::shared_ptr<SettingsStore> store);
    QCoro::Task<> setInterval(RefreshInterval interval);
};

// The text language. Starts at the device language; the saved choice, once loaded, wins, and the text tables
// are switched to whatever the state is. The setter switches the tables before it writes.
class LocaleNotifier : public PreferenceNotifier<AppLocale>
{
public:
    LocaleNotifier(std::shared_ptr<SettingsStore> store, LocaleSettings &texts, AppLocale device = deviceLocale());
    QCoro::Task<> setLocale(AppLocaleOption option);

private:
    QCoro::Task<> load();
    LocaleSettings &m_texts;
};

inline const StateNotifierProvider<ThemeNotifier>
    themeModeProvider([](const Ref &ref) { return std::make_shared<ThemeNotifier>(ref.read(settingsStoreProvider)); },
                      QStringLiteral("themeMode"));
inline const StateNotifierProvider<AmoledNotifier>
    amoledProvider([](const Ref &ref) { return std::make_shared<AmoledNotifier>(ref.read(settingsStoreProvider)); },
                   QStringLiteral("amoled"));
// Over the process's text tables; tests override it with their own LocaleSettings.
std::shared_ptr<LocaleNotifier> makeLocaleNotifier(const Ref &ref);
inline const StateNotifierProvider<LocaleNotifier> localeProvider(makeLocaleNotifier, QStringLiteral("locale"));
inline const StateNotifierProvider<SpeedUnitNotifier> speedUnitProvider(
    [](const Ref &ref) { return std::make_shared<SpeedUnitNotifier>(ref.read(settingsStoreProvider)); },
    QStringLiteral("speedUnit"));
inline const StateNotifierProvider<RefreshIntervalNotifier> refreshIntervalProvider(
    [](const Ref &ref) { return std::make_shared<RefreshIntervalNotifier>(ref.read(settingsStoreProvider)); },
    QStringLiteral("refreshInterval"));

} // namespace tembrel
