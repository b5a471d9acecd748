/*
 * Checks how the theme variant follows from the stored mode, the AMOLED switch and the desktop's
 * colour scheme, first as a plain function over a full table, then through a live RootTheme. The
 * second test fills a settings file, opens it again through a container and then changes one input
 * after another. Its expectations build on the state the steps before have left, so the steps
 * cannot be reordered freely.
 */
#include "core/utils/store_providers.h"
#include "platform/desktop/desktop_color_scheme.h"
#include "platform/providers/provider_container.h"
#include "platform/settings/settings_store.h"
#include "shell/root_theme.h"
#include "tests/app/ui/qml_scene.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tembrel;
using namespace tembrel::test;
using Variant = AppTheme::Variant;

TEST(ThemeVariantFor, ModeAmoledAndDesktopDark)
{
    struct Case
    {
        ThemeMode mode;
        bool amoled;
        bool desktopDark;
        Variant expected;
    };
    // All 3 x 2 x 2 = 12 combinations. AMOLED counts only where the result would otherwise be
    // dark: system with both flags on gives Amoled, with a light desktop it stays Light.
    const Case cases[] = {
        {ThemeMode::light, false, false, Variant::Light},  {ThemeMode::light, false, true, Variant::Light},
        {ThemeMode::light, true, false, Variant::Light},   {ThemeMode::light, true, true, Variant::Light},
        {ThemeMode::dark, false, false, Variant::Dark},    {ThemeMode::dark, false, true, Variant::Dark},
        {ThemeMode::dark, true, false, Variant::Amoled},   {ThemeMode::dark, true, true, Variant::Amoled},
        {ThemeMode::system, false, false, Variant::Light}, {ThemeMode::system, false, true, Variant::Dark},
        {ThemeMode::system, true, false, Variant::Light},  {ThemeMode::system, true, true, Variant::Amoled},
    };
    for (const Case &c : cases)
        EXPECT_EQ(themeVariantFor(c.mode, c.amoled, c.desktopDark), c.expected)
            << themeModeName(c.mode).toStdString() << " amoled=" << c.amoled << " desktopDark=" << c.desktopDark;
}

TEST(RootTheme, FollowsStoredChoicesSettersAndTheDesktopAtOnce)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("settings.json"));
    {
        // The seeding store is gone at the end of this scope, before the container opens another
        // on the same file.
        SettingsStore seed(file);
        runTask(seed.setString(kThemeModeKey, QStringLiteral("system")));
        runTask(seed.setBool(kAmoledKey, true));
    }
    ProviderContainer container({settingsStoreProvider.overrideWithValue(std::make_shared<SettingsStore>(file))});
    FakeDesktopColorScheme desktop;
    desktop.setScheme(ColorScheme::PreferDark);
    RootTheme theme(container, desktop);
    EXPECT_EQ(theme.variant(), Variant::Dark) << "AMOLED is off until the stored choice has loaded";
    ASSERT_TRUE(waitUntil([&] { return theme.variant() == Variant::Amoled; }));

    int changes = 0;
    // Connected once the stored choice has arrived, so the count covers the desktop's flip alone.
    QObject::connect(&theme, &RootTheme::variantChanged, [&] { ++changes; });
    desktop.setScheme(ColorScheme::PreferLight);
    EXPECT_EQ(theme.variant(), Variant::Light) << "\"system\" follows the desktop in the same turn";
    EXPECT_EQ(changes, 1);

    runTask(container.notifier(themeModeProvider)->setMode(ThemeMode::dark));
    EXPECT_EQ(theme.variant(), Variant::Amoled);
    runTask(container.notifier(amoledProvider)->setEnabled(false));
    EXPECT_EQ(theme.variant(), Variant::Dark);
    // Ends on light on purpose: a theme that still followed the desktop would now be Light instead
    // of Dark.
    desktop.setScheme(ColorScheme::PreferDark);
    desktop.setScheme(ColorScheme::PreferLight);
    EXPECT_EQ(theme.variant(), Variant::Dark) << "a fixed mode ignores the desktop";
    runTask(container.notifier(themeModeProvider)->setMode(ThemeMode::light));
    runTask(container.notifier(amoledProvider)->setEnabled(true));
    EXPECT_EQ(theme.variant(), Variant::Light) << "AMOLED alone changes nothing in light mode";
    runTask(container.dispose());
}
