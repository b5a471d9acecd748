/*
 * Checks how display preferences travel from a JSON settings file through providers to the value a
 * caller reads, and back again through setters. A provider answers its first read with a default,
 * and the stored value applies once spin has given the load time to run. Setters change the state
 * and return a task that finishes the write, and a choice made before the load wins over the
 * stored one. Tests that need stored values write the file before building a Preferences, and a
 * second Preferences over the same file plays a restart.
 */
#include "core/i18n/locale_settings.h"
#include "core/services/preferences/display_preferences.h"
#include "platform/settings/settings_store.h"
#include "tests/support/run_task.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tembrel;
using namespace tembrel::test;
using namespace std::chrono_literals;

namespace {

// A container over a real settings file; `device` is the platform language the locale starts from.
struct Preferences
{
    explicit Preferences(const QString &file, AppLocale device = AppLocale::es)
        : store(std::make_shared<SettingsStore>(file)),
          container({settingsStoreProvider.overrideWithValue(store),
                     localeProvider.overrideWith([this, device](const Ref &ref) {
                         // Runs when the locale provider is first built, not in this constructor,
                         // so texts is already constructed by then although container's
                         // initialiser captures this. device is captured by value because the
                         // parameter is gone once the constructor returns. As the lambda holds
                         // this, a Preferences must stay where it was built.
                         return std::make_shared<LocaleNotifier>(ref.read(settingsStoreProvider), texts, device);
                     })})
    {
    }
    // Disposal runs to its end here, while store and texts still exist.
    ~Preferences() { runTask(container.dispose()); }

    // Order matters: container is initialised from store, and being declared last it is destroyed
    // first, before the texts its locale notifier uses.
    std::shared_ptr<SettingsStore> store;
    LocaleSettings texts;
    ProviderContainer container;
};

struct StoredValues : ::testing::Test
{
    QTemporaryDir folder;
    // Only a path: the file doesn't exist until write() or a setter creates it, so a test that
    // skips write() starts with nothing stored.
    QString file = folder.filePath(QStringLiteral("settings.json"));

    void write(const QByteArray &json)
    {
        // Closed when the function returns, which flushes the text before a store opens the same
        // path.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(json);
    }
};

} // namespace

TEST_F(StoredValues, DefaultsHoldUntilLoadedThenTheStoredValuesApply)
{
    // Each stored value differs from its default, so every check after the wait can pass only if
    // the value was loaded.
    write(R"({"tembrel.themeMode":"dark","tembrel.amoled":true,"tembrel.speedUnit":"gbPerSec",
              "tembrel.refreshInterval":"economy","tembrel.locale":"en"})");
    Preferences p(file);
    EXPECT_EQ(p.container.read(themeModeProvider), ThemeMode::system);
    EXPECT_FALSE(p.container.read(amoledProvider));
    EXPECT_EQ(p.container.read(speedUnitProvider), SpeedUnit::mbPerSec);
    EXPECT_EQ(p.container.read(refreshIntervalProvider), RefreshInterval::balanced);
    EXPECT_EQ(p.container.read(localeProvider), AppLocale::es);

    spin(50ms);
    EXPECT_EQ(p.container.read(themeModeProvider), ThemeMode::dark);
    EXPECT_TRUE(p.container.read(amoledProvider));
    EXPECT_EQ(p.container.read(speedUnitProvider), SpeedUnit::gbPerSec);
    EXPECT_EQ(p.container.read(refreshIntervalProvider), RefreshInterval::economy);
    EXPECT_EQ(p.container.read(localeProvider), AppLocale::en);
    EXPECT_EQ(p.texts.currentLocale(), AppLocale::en) << "the text tables follow the saved choice";
}

TEST_F(StoredValues, UnrecognisedOrMistypedValuesGiveTheDefaults)
{
    // "Dark" differs from a known name only in case, and "yes" is text where a boolean is
    // expected. Neither is converted.
    write(R"({"tembrel.themeMode":"Dark","tembrel.amoled":"yes","tembrel.speedUnit":"kbps",
              "tembrel.refreshInterval":"fast","tembrel.locale":"fr"})");
    Preferences p(file, AppLocale::en);
    (void)p.container.read(themeModeProvider);
    (void)p.container.read(amoledProvider);
    (void)p.container.read(speedUnitProvider);
    (void)p.container.read(refreshIntervalProvider);
    (void)p.container.read(localeProvider);
    // The reads above are thrown away, but they start the loads. Without them the reads below
    // would be the first ones and would give defaults whatever the file held.
    spin(50ms);
    EXPECT_EQ(p.container.read(themeModeProvider), ThemeMode::system);
    EXPECT_FALSE(p.container.read(amoledProvider));
    EXPECT_EQ(p.container.read(speedUnitProvider), SpeedUnit::mbPerSec);
    EXPECT_EQ(p.container.read(refreshIntervalProvider), RefreshInterval::balanced);
    EXPECT_EQ(p.container.read(localeProvider), AppLocale::es) << "'fr' gives Spanish even on an English system";
}

TEST_F(StoredValues, WithoutASavedLanguageTheDeviceLanguageApplies)
{
    // English differs from the helper's Spanish default, so the result shows that the device
    // language was passed through.
    Preferences english(file, AppLocale::en);
    EXPECT_EQ(english.container.read(localeProvider), AppLocale::en);
    spin(50ms);
    EXPECT_EQ(english.texts.currentLocale(), AppLocale::en);
}

TEST_F(StoredValues, SettersChangeTheStateAtOnceAndSurviveARestart)
{
    {
        Preferences p(file);
        (void)p.container.read(themeModeProvider);
        // Gives the load time to end, so the setter below acts on a settled state.
        spin(20ms);
        // The task is kept, not yet run to completion, so that the state can be checked while the
        // write is still pending.
        auto write = p.container.notifier(themeModeProvider)->setMode(ThemeMode::light);
        EXPECT_EQ(p.container.read(themeModeProvider), ThemeMode::light) << "before the write completes";
        runTask(std::move(write));
        runTask(p.container.notifier(amoledProvider)->setEnabled(true));
        runTask(p.container.notifier(speedUnitProvider)->setUnit(SpeedUnit::mbps));
        runTask(p.container.notifier(refreshIntervalProvider)->setInterval(RefreshInterval::fluid));
        runTask(p.container.notifier(localeProvider)->setLocale(AppLocaleOption::en));
        EXPECT_EQ(p.texts.currentLocale(), AppLocale::en);
        EXPECT_EQ(p.store->getString(kLocaleKey), QStringLiteral("en"));
        EXPECT_EQ(p.store->getString(kThemeModeKey), QStringLiteral("light"));
        EXPECT_EQ(p.store->getString(kSpeedUnitKey), QStringLiteral("mbps"));
        EXPECT_EQ(p.store->getString(kRefreshIntervalKey), QStringLiteral("fluid"));
        EXPECT_EQ(p.store->getBool(kAmoledKey), true);
    }
    // The block above has ended, so the first container and its store are gone and the values must
    // come from the file.
    Preferences restarted(file);
    (void)restarted.container.read(localeProvider);
    (void)restarted.container.read(themeModeProvider);
    spin(50ms);
    EXPECT_EQ(restarted.container.read(localeProvider), AppLocale::en);
    EXPECT_EQ(restarted.container.read(themeModeProvider), ThemeMode::light);
}

TEST_F(StoredValues, TheThemeToggleTurnsDarkToLightAndEverythingElseToDark)
{
    const struct
    {
        ThemeMode before;
        ThemeMode after;
        const char *stored;
    } cases[] = {
        {ThemeMode::dark, ThemeMode::light, "light"},
        {ThemeMode::light, ThemeMode::dark, "dark"},
        {ThemeMode::system, ThemeMode::dark, "dark"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(themeModeName(c.before).toStdString());
        // All cases share one file, so a later case starts with the mode the previous one left.
        // Setting c.before explicitly makes the result independent of that.
        Preferences p(file);
        runTask(p.container.notifier(themeModeProvider)->setMode(c.before));
        runTask(p.container.notifier(themeModeProvider)->toggle());
        // For system the expected result is fixed to dark; the platform's current theme plays no
        // part.
        EXPECT_EQ(p.container.read(themeModeProvider), c.after);
        EXPECT_EQ(p.store->getString(kThemeModeKey), QLatin1String(c.stored));
    }
}

TEST_F(StoredValues, AChoiceMadeBeforeTheLoadIsNotUndone)
{
    write(R"({"tembrel.speedUnit":"gbPerSec"})");
    Preferences p(file);
    // Called before any read of the provider, with a different value already in the file. A load
    // that overwrote the choice would show up as gbPerSec after the wait.
    runTask(p.container.notifier(speedUnitProvider)->setUnit(SpeedUnit::mbps));
    spin(50ms);
    EXPECT_EQ(p.container.read(speedUnitProvider), SpeedUnit::mbps);
}

TEST(RefreshInterval, IdsAndPeriods)
{
    EXPECT_EQ(refreshIntervalFromId(QStringLiteral("fluid")), RefreshInterval::fluid);
    EXPECT_EQ(refreshIntervalFromId(QStringLiteral("economy")), RefreshInterval::economy);
    // Ids match by exact case, and an unknown or empty id gives no value; choosing a default is
    // left to the caller.
    EXPECT_EQ(refreshIntervalFromId(QStringLiteral("Fluid")), std::nullopt);
    EXPECT_EQ(refreshIntervalFromId(QString()), std::nullopt);
    // Only the order is checked, fluid shorter than balanced and balanced shorter than economy, so
    // the periods themselves can change as long as it holds.
    EXPECT_LT(refreshIntervalPeriod(RefreshInterval::fluid), refreshIntervalPeriod(RefreshInterval::balanced));
    EXPECT_LT(refreshIntervalPeriod(RefreshInterval::balanced), refreshIntervalPeriod(RefreshInterval::economy));
}
