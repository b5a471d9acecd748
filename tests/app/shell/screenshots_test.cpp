#include "core/i18n/locale_settings.h"
#include "core/routing/route_table.h"
#include "core/services/preferences/display_preferences.h"
#include "core/widgets/snack_bar_notice.h"
#include "tests/app/shell/shell_harness.h"
#include "tests/app/ui/qml_scene.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace tembrel;
using namespace tembrel::test;

// The shell's places in light and dark, Spanish and English, saved under artifacts/shell for a person to look at.
TEST(ShellScreenshots, EveryPlaceInBothThemesAndLanguages)
{
    for (const bool dark : {false, true}) {
        for (const AppLocaleOption language : {AppLocaleOption::es, AppLocaleOption::en}) {
            const QString suffix = QStringLiteral("%1_%2").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                               language == AppLocaleOption::en ? QStringLiteral("en")
                                                                                               : QStringLiteral("es"));
            auto prepare = [&](ShellHarness &shell) {
                shell.desktop().setScheme(dark ? ColorScheme::PreferDark : ColorScheme::PreferLight);
                runTask(shell.container().notifier(localeProvider)->setLocale(language));
                const AppLocale locale = language == AppLocaleOption::en ? AppLocale::en : AppLocale::es;
                EXPECT_EQ(LocaleSettings::instance().currentLocale(), locale);
                spin(std::chrono::milliseconds(50)); // the screens follow the tables one turn later
            };
            {
                ShellHarness shell(ShellHarness::Start::loading);
                prepare(shell);
                ASSERT_TRUE(shell.settleAt(routePaths::loading));
                shell.screenshot(QStringLiteral("loading_") + suffix);
            }
            ShellHarness shell(ShellHarness::Start::complete);
            prepare(shell);
            const std::pair<QString, QString> tabs[] = {{routePaths::home, QStringLiteral("home")},
                                                        {routePaths::queue, QStringLiteral("queue")},
                                                        {routePaths::settings, QStringLiteral("settings")}};
            for (const auto &[path, name] : tabs) {
                shell.router().go(path);
                ASSERT_TRUE(shell.settleAt(path));
                shell.screenshot(QStringLiteral("shell_%1_%2").arg(name, suffix));
            }
            shell.router().go(routePaths::home);
            ASSERT_TRUE(shell.settleAt(routePaths::home));
            shell.root().showCopiedNotice();
            ASSERT_TRUE(waitUntil([&] { return shell.visibleItem(QStringLiteral("snackBarMessage")) != nullptr; }));
            spin(std::chrono::milliseconds(250)); // past its fade-in
            shell.screenshot(QStringLiteral("snack_bar_") + suffix);
            shell.root().snackBar().dismiss();
            shell.router().push(QStringLiteral("/does-not-exist"));
            ASSERT_TRUE(shell.settleAt(QStringLiteral("/does-not-exist")));
            shell.screenshot(QStringLiteral("error_view_") + suffix);
            shell.router().go(routePaths::send);
            ASSERT_TRUE(shell.settleAt(routePaths::send));
            shell.screenshot(QStringLiteral("send_") + suffix);
            // The consent screen over the home page, which shows blurred and dimmed behind the card.
            shell.router().go(routePaths::home);
            ASSERT_TRUE(shell.settleAt(routePaths::home));
            shell.askConsent(QStringLiteral("s1"), QStringLiteral("Pixel de Ana Lucía"), 3);
            ASSERT_TRUE(shell.settleAt(routePaths::receive));
            QQuickItem *backdrop = shell.visibleItem(QStringLiteral("receiveBackdrop"));
            ASSERT_NE(backdrop, nullptr);
            ASSERT_TRUE(waitUntil([&] { return backdrop->property("ready").toBool(); }));
            shell.screenshot(QStringLiteral("over_home_") + suffix, QStringLiteral("receive"));
        }
    }
}
