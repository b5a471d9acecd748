/*
 * Loads, publishes and saves the display settings: theme, AMOLED switch, speed unit, refresh
 * interval and text language. Each notifier starts with a default and queues its load for a later
 * event-loop turn; the load applies the stored value unless a setter came first. A setter
 * publishes the choice and then writes it under its key. Enum values are stored as names, and one
 * table per enum serves both reading and writing. The language notifier also switches the text
 * tables, in its load as well as in its setter.
 */
#include "core/services/preferences/display_preferences.h"

#include "core/i18n/locale_settings.h"
#include "platform/settings/settings_store.h"

#include <QLocale>
#include <QTimer>

#include <array>

namespace tembrel {

namespace {

// A value stored under another kind reads as absent, so the default applies.
std::optional<QString> readText(const SettingsStore &store, const QString &key)
{
    try {
        return store.getString(key);
    } catch (const SettingKindError &) {
        return std::nullopt;
    }
}

std::optional<bool> readBool(const SettingsStore &store, const QString &key)
{
    try {
        return store.getBool(key);
    } catch (const SettingKindError &) {
        return std::nullopt;
    }
}

// Loads run in a later turn: the notifier is read with its default first, like any asynchronous load.
template <typename Notifier, typename Load> void loadLater(Notifier *notifier, Load load)
{
    // The notifier is the timer's context object, so if it is destroyed before the timer fires,
    // the load never runs on a dead object.
    QTimer::singleShot(0, notifier, [notifier, load] { load(*notifier); });
}

// The comparison is exact and case-sensitive: "dark" gives ThemeMode::dark, while "Dark" gives
// nothing, just like an absent text, and the caller then picks its default.
template <typename E, size_t N>
std::optional<E> matchName(const std::array<std::pair<E, const char *>, N> &names, const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    for (const auto &[value, name] : names) {
        if (*text == QLatin1String(name))
            return value;
    }
    return std::nullopt;
}

// These names are the stored form. After renaming one, a value saved under the old name no longer
// matches and loads as the default.
constexpr std::array<std::pair<ThemeMode, const char *>, 3> kThemeModes = {
    {{ThemeMode::light, "light"}, {ThemeMode::dark, "dark"}, {ThemeMode::system, "system"}}};
constexpr std::array<std::pair<SpeedUnit, const char *>, 3> kSpeedUnits = {
    {{SpeedUnit::mbps, "mbps"}, {SpeedUnit::mbPerSec, "mbPerSec"}, {SpeedUnit::gbPerSec, "gbPerSec"}}};
constexpr std::array<std::pair<RefreshInterval, const char *>, 3> kRefreshIntervals = {
    {{RefreshInterval::fluid, "fluid"},
     {RefreshInterval::balanced, "balanced"},
     {RefreshInterval::economy, "economy"}}};
constexpr std::array<std::pair<AppLocaleOption, const char *>, 2> kLocaleOptions = {
    {{AppLocaleOption::es, "es"}, {AppLocaleOption::en, "en"}}};

// The inverse of matchName. A value without a row gives an empty string, which no row matches on
// the next load, so a new enumerator needs its row in the table.
template <typename E, size_t N> QString nameOf(const std::array<std::pair<E, const char *>, N> &names, E value)
{
    for (const auto &[candidate, name] : names) {
        if (candidate == value)
            return QLatin1String(name);
    }
    return {};
}

AppLocale localeOf(AppLocaleOption option)
{
    return option == AppLocaleOption::en ? AppLocale::en : AppLocale::es;
}

} // namespace

QString refreshIntervalId(RefreshInterval interval)
{
    return nameOf(kRefreshIntervals, interval);
}

std::chrono::milliseconds refreshIntervalPeriod(RefreshInterval interval)
{
    using namespace std::chrono_literals;
    // There is no default label, so compilers can warn about an enumerator without a case. The
    // periods run from four refreshes a second (250 ms) to one every two seconds (2000 ms).
    switch (interval) {
    case RefreshInterval::fluid:
        return 250ms;
    case RefreshInterval::balanced:
        return 750ms;
    case RefreshInterval::economy:
        return 2000ms;
    }
    // Reached only by a value outside the enumerators; it gets the balanced period.
    return 750ms;
}

std::optional<RefreshInterval> refreshIntervalFromId(const QString &id)
{
    return matchName(kRefreshIntervals, std::optional<QString>(id));
}

QString themeModeName(ThemeMode mode)
{
    return nameOf(kThemeModes, mode);
}

QString speedUnitName(SpeedUnit unit)
{
    return nameOf(kSpeedUnits, unit);
}

AppLocale deviceLocale()
{
    // QLocale maps deprecated language subtags onto their current codes.
    return QLocale::languageToCode(QLocale::system().language()) == QLatin1String("en") ? AppLocale::en : AppLocale::es;
}

ThemeNotifier::ThemeNotifier(std::shared_ptr<SettingsStore> store)
    : PreferenceNotifier(ThemeMode::system, std::move(store))
{
    loadLater(this, [](ThemeNotifier &self) {
        self.applyLoaded(matchName(kThemeModes, readText(*self.m_store, kThemeModeKey)).value_or(ThemeMode::system));
    });
}

QCoro::Task<> ThemeNotifier::setMode(ThemeMode mode)
{
    // Choosing comes before the write and also marks the value as chosen. If the queued load has
    // not run yet, it then leaves the state alone: with "dark" stored and setMode(light) called
    // right after creation, the state stays light.
    choose(mode);
    co_await m_store->setString(kThemeModeKey, themeModeName(mode));
}

QCoro::Task<> ThemeNotifier::toggle()
{
    return setMode(state() == ThemeMode::dark ? ThemeMode::light : ThemeMode::dark);
}

AmoledNotifier::AmoledNotifier(std::shared_ptr<SettingsStore> store) : PreferenceNotifier(false, std::move(store))
{
    loadLater(this,
              [](AmoledNotifier &self) { self.applyLoaded(readBool(*self.m_store, kAmoledKey).value_or(false)); });
}

QCoro::Task<> AmoledNotifier::setEnabled(bool enabled)
{
    choose(enabled);
    co_await m_store->setBool(kAmoledKey, enabled);
}

SpeedUnitNotifier::SpeedUnitNotifier(std::shared_ptr<SettingsStore> store)
    : PreferenceNotifier(SpeedUnit::mbPerSec, std::move(store))
{
    loadLater(this, [](SpeedUnitNotifier &self) {
        self.applyLoaded(matchName(kSpeedUnits, readText(*self.m_store, kSpeedUnitKey)).value_or(SpeedUnit::mbPerSec));
    });
}

QCoro::Task<> SpeedUnitNotifier::setUnit(SpeedUnit unit)
{
    choose(unit);
    co_await m_store->setString(kSpeedUnitKey, speedUnitName(unit));
}

RefreshIntervalNotifier::RefreshIntervalNotifier(std::shared_ptr<SettingsStore> store)
    : PreferenceNotifier(RefreshInterval::balanced, std::move(store))
{
    loadLater(this, [](RefreshIntervalNotifier &self) {
        const std::optional<QString> id = readText(*self.m_store, kRefreshIntervalKey);
        // A missing id and an unknown one both end as balanced, which is also the initial state.
        self.applyLoaded((id ? refreshIntervalFromId(*id) : std::nullopt).value_or(RefreshInterval::balanced));
    });
}

QCoro::Task<> RefreshIntervalNotifier::setInterval(RefreshInterval interval)
{
    choose(interval);
    co_await m_store->setString(kRefreshIntervalKey, refreshIntervalId(interval));
}

// `texts` is kept as a reference, so it must outlive the notifier.
LocaleNotifier::LocaleNotifier(std::shared_ptr<SettingsStore> store, LocaleSettings &texts, AppLocale device)
    : PreferenceNotifier(device, std::move(store)), m_texts(texts)
{
    // The coroutine runs on after its Task object is dropped, so nobody has to wait for the load.
    loadLater(this, [](LocaleNotifier &self) { (void)self.load(); });
}

// The text tables are switched in every case, also when nothing is stored or a setter has already
// chosen, so that they follow the state and not the stored text.
QCoro::Task<> LocaleNotifier::load()
{
    // Present but not a choice ("fr"): Spanish, the base language; absent: the device language stays.
    if (const std::optional<QString> stored = readText(*m_store, kLocaleKey))
        applyLoaded(localeOf(matchName(kLocaleOptions, stored).value_or(AppLocaleOption::es)));
    // Nothing of this notifier is touched after the switch, so it may be gone by then.
    co_await m_texts.setLocale(state());
}

QCoro::Task<> LocaleNotifier::setLocale(AppLocaleOption option)
{
    choose(localeOf(option));
    std::shared_ptr<SettingsStore> store = m_store; // the write goes out even if the notifier is disposed meanwhile
    // The switch is awaited before the write, so if it throws, the choice is not stored although
    // the state already shows it.
    co_await m_texts.setLocale(localeOf(option));
    co_await store->setString(kLocaleKey, nameOf(kLocaleOptions, option));
}

std::shared_ptr<LocaleNotifier> makeLocaleNotifier(const Ref &ref)
{
    return std::make_shared<LocaleNotifier>(ref.read(settingsStoreProvider), LocaleSettings::instance());
}

} // namespace tembrel
