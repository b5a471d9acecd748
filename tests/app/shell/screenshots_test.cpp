/*
 * Takes the whole shell through its places and its transitions and saves a picture at each stop,
 * once for every pairing of light or dark with Spanish or English. Pictures of places wait for
 * settleAt, so the router, the stack views and the colours have come to rest. Pictures of moves
 * are taken at chosen points of an animation clock stepped by hand. The first test also compares
 * what is on screen with the translation tables, while the second checks that each move gets where
 * it should.
 */
#include "core/i18n/locale_settings.h"
#include "core/routing/routes.h"
#include "core/services/preferences/display_preferences.h"
#include "core/theme/tembrel_text.h"
#include "core/widgets/notice_board.h"
#include "i18n/translations.h"
#include "tests/app/shell/shell_harness.h"
#include "tests/app/ui/manual_animation_clock.h"
#include "tests/app/ui/qml_scene.h"
#include "tests/support/accessibility_tree.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace tembrel;
using namespace tembrel::test;

namespace {

// Whether the window shows the text where a person can see it.
bool shows(ShellHarness &shell, const QString &text)
{
    return visibleTexts(&shell.view(), {kIconFamily, kFilledIconFamily}).contains(text);
}

} // namespace

// The shell's places in light and dark, Spanish and English, saved under artifacts/shell for a person to look at.
TEST(ShellScreenshots, EveryPlaceInBothThemesAndLanguages)
{
    for (const bool dark : {false, true}) {
        for (const AppLocaleOption language : {AppLocaleOption::es, AppLocaleOption::en}) {
            // The suffix, such as dark_en, keeps the pictures of the four rounds from overwriting
            // one another.
            const QString suffix = QStringLiteral("%1_%2").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                               language == AppLocaleOption::en ? QStringLiteral("en")
                                                                                               : QStringLiteral("es"));
            auto prepare = [&](ShellHarness &shell) {
                shell.desktop().setScheme(dark ? ColorScheme::PreferDark : ColorScheme::PreferLight);
                runTask(shell.container().notifier(localeProvider)->setLocale(language));
                const AppLocale locale = language == AppLocaleOption::en ? AppLocale::en : AppLocale::es;
                // The language has to reach the process's tables before the expected texts are
                // read from them.
                EXPECT_EQ(LocaleSettings::instance().currentLocale(), locale);
                spin(std::chrono::milliseconds(50)); // the screens follow the tables one turn later
            };
            {
                // A scope of its own takes this harness down before the next one starts. Its
                // onboarding flag never arrives, which keeps the router at the loading place.
                ShellHarness shell(ShellHarness::Start::loading);
                prepare(shell);
                ASSERT_TRUE(shell.settleAt(routePaths::loading));
                shell.screenshot(QStringLiteral("loading_") + suffix);
            }
            ShellHarness shell(ShellHarness::Start::complete);
            prepare(shell);
            // Read after prepare, since the expected texts below must be in the language of this
            // round.
            const Translations &texts = LocaleSettings::instance().providerTable();
            // Each place with a text it must show, so a screen that draws wrong fails here, not only in a picture.
            const std::tuple<QString, QString, QString> tabs[] = {
                {routePaths::home, QStringLiteral("home"), texts.home.title},
                {routePaths::queue, QStringLiteral("queue"), texts.queue.empty_title},
                {routePaths::settings, QStringLiteral("settings"), texts.settings.appearance.toUpper()}};
            for (const auto &[path, name, shown] : tabs) {
                shell.router().go(path);
                ASSERT_TRUE(shell.settleAt(path));
                // Saved before the texts are checked, so a screen with a wrong text still leaves a
                // picture of what it drew.
                shell.screenshot(QStringLiteral("shell_%1_%2").arg(name, suffix));
                EXPECT_TRUE(shows(shell, shown)) << name.toStdString() << ": " << shown.toStdString();
                EXPECT_TRUE(shows(shell, texts.common.navbar_home)) << "the tab bar";
            }
            // The loop ends on the settings tab, so the notice needs a move back to have home
            // behind it.
            shell.router().go(routePaths::home);
            ASSERT_TRUE(shell.settleAt(routePaths::home));
            shell.root().showCopiedNotice();
            ASSERT_TRUE(waitUntil([&] { return shell.visibleItem(QStringLiteral("snackBarMessage")) != nullptr; }));
            spin(std::chrono::milliseconds(250)); // past its fade-in
            shell.screenshot(QStringLiteral("snack_bar_") + suffix);
            EXPECT_TRUE(shows(shell, texts.common.copied_to_clipboard));
            // Taken away so that it does not lie over the next pictures.
            shell.root().notices()->dismissSnackBar();
            // The router takes a path without a route as its current path, so settleAt can wait
            // for it like for any other; the error view is its page.
            shell.router().push(QStringLiteral("/does-not-exist"));
            ASSERT_TRUE(shell.settleAt(QStringLiteral("/does-not-exist")));
            shell.screenshot(QStringLiteral("error_view_") + suffix);
            EXPECT_TRUE(shows(shell, texts.common.error_widget_title));
            shell.router().go(routePaths::send);
            ASSERT_TRUE(shell.settleAt(routePaths::send));
            shell.screenshot(QStringLiteral("send_") + suffix);
            EXPECT_TRUE(shows(shell, texts.send.title));
            EXPECT_TRUE(shows(shell, texts.send.tap_to_choose_device));
            EXPECT_FALSE(shows(shell, texts.common.navbar_home)) << "no tab bar over the send screen";
            // The consent screen over the home page, which shows blurred and dimmed behind the card.
            shell.router().go(routePaths::home);
            ASSERT_TRUE(shell.settleAt(routePaths::home));
            // The request alone brings up the consent screen, with no navigation from the test.
            shell.askConsent(QStringLiteral("s1"), QStringLiteral("Pixel de Ana Lucía"), 3);
            ASSERT_TRUE(shell.settleAt(routePaths::receive));
            QQuickItem *backdrop = shell.visibleItem(QStringLiteral("receiveBackdrop"));
            ASSERT_NE(backdrop, nullptr);
            // The backdrop needs its picture of home first; a screenshot taken earlier could lack
            // the blur.
            ASSERT_TRUE(waitUntil([&] { return backdrop->property("ready").toBool(); }));
            shell.screenshot(QStringLiteral("over_home_") + suffix, QStringLiteral("receive"));
            EXPECT_TRUE(shows(shell, QStringLiteral("Pixel de Ana Lucía")));
            EXPECT_TRUE(shows(shell, texts.receive.accept));
        }
    }
}

// Half way through and at the end of the moves: the consent screen coming in over home and leaving, and a theme
// change under "system" as the desktop flips, in both languages, starting from either theme.
TEST(ShellScreenshots, TransitionsHalfWayAndAtTheEnd)
{
    for (const bool dark : {false, true}) {
        for (const AppLocaleOption language : {AppLocaleOption::es, AppLocaleOption::en}) {
            const QString lang = language == AppLocaleOption::en ? QStringLiteral("en") : QStringLiteral("es");
            const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            const QString suffix = theme + QLatin1Char('_') + lang;
            ShellHarness shell(ShellHarness::Start::complete);
            shell.desktop().setScheme(dark ? ColorScheme::PreferDark : ColorScheme::PreferLight);
            runTask(shell.container().notifier(localeProvider)->setLocale(language));
            spin(std::chrono::milliseconds(50));
            ASSERT_TRUE(shell.settleAt(routePaths::home));
            // Taken over once home has settled, so the start needs no steps. From here on the
            // animations advance by clock.step.
            ManualAnimationClock clock;

            shell.askConsent(QStringLiteral("s1"), QStringLiteral("Pixel de Ana Lucía"), 3);
            // Waits for the second page and not with settleAt, which would hold out for a stack
            // that moves on only with the steps below.
            ASSERT_TRUE(waitUntil([&] { return shell.root().stack()->size() == 2; }));
            // Searched with findItems because visibleItem leaves out items of opacity 0, and the
            // backdrop fades in from there. Page 0 is home, page 1 the consent screen.
            QQuickItem *backdrop =
                QmlScene::findItems(shell.root().stack()->pageAt(1), QStringLiteral("receiveBackdrop")).value(0);
            ASSERT_NE(backdrop, nullptr);
            ASSERT_TRUE(waitUntil([&] { return backdrop->property("ready").toBool(); }));
            // 120 ms lies within the entrance; the 300 ms after it go past its end, and settleAt
            // can then succeed.
            clock.step(120);
            shell.screenshot(QStringLiteral("enter_half_") + suffix, QStringLiteral("receive"));
            clock.step(300);
            ASSERT_TRUE(shell.settleAt(routePaths::receive));
            shell.screenshot(QStringLiteral("enter_end_") + suffix, QStringLiteral("receive"));
            shell.click(shell.visibleItem(QStringLiteral("rejectButton")));
            // The path changes as soon as the request is rejected, while the page is still fading
            // out, so this waits for the path alone.
            ASSERT_TRUE(waitUntil([&] { return shell.router().currentPath() == routePaths::home; }));
            clock.step(125);
            shell.screenshot(QStringLiteral("leave_half_") + suffix, QStringLiteral("receive"));
            clock.step(300);
            ASSERT_TRUE(shell.settleAt(routePaths::home));

            // Names the direction of the move: a round that starts light gives light_to_dark.
            const QString change =
                theme + QStringLiteral("_to_") + (dark ? QStringLiteral("light") : QStringLiteral("dark"));
            shell.desktop().setScheme(dark ? ColorScheme::PreferLight : ColorScheme::PreferDark);
            // Half of the 200 ms colour move. The variant has already switched while the page
            // colour is still on its way, which is what themeSettled reports as false.
            clock.step(100);
            EXPECT_FALSE(shell.themeSettled());
            shell.screenshot(QStringLiteral("theme_half_%1_%2").arg(change, lang));
            clock.step(100);
            ASSERT_TRUE(shell.settleAt(routePaths::home));
            shell.screenshot(QStringLiteral("theme_end_%1_%2").arg(change, lang));
        }
    }
}
