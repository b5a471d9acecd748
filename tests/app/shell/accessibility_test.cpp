/*
 * Runs the shell window through its screens and compares its accessibility tree with what is
 * drawn, stored or routed. A typical test starts a ShellHarness, waits for its first route, goes
 * to the screen it needs, then finds nodes by role and translated name and triggers their named
 * actions. Results that arrive later are polled with waitUntil, while fixed spins give pages,
 * sheets and dialogs time to come to rest. Accessibility is switched on before the harness is
 * built. The last two tests look at the consent card's geometry and at the back button's route
 * instead.
 */
#include "core/i18n/locale_settings.h"
#include "core/routing/routes.h"
#include "core/services/discovery/settings/auto_accept_notifier.h"
#include "core/services/discovery/settings/local_device_info_notifier.h"
#include "core/services/discovery/settings/trusted_devices_notifier.h"
#include "core/services/preferences/display_preferences.h"
#include "core/services/transfer/service/transfer_preferences_notifier.h"
#include "core/theme/tembrel_text.h"
#include "core/widgets/notice_board.h"
#include "i18n/translations.h"
#include "tests/app/qt_printers.h"
#include "tests/app/shell/shell_harness.h"
#include "tests/app/ui/qml_scene.h"
#include "tests/support/accessibility_tree.h"
#include "tests/support/peers.h"
#include "tests/support/run_task.h"

#include <QAccessible>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string_view>

using namespace tembrel;
using namespace tembrel::test;

// The screens as a screen reader meets them: the real window's accessibility tree, walked through Qt's
// accessibility interfaces the way the desktop's accessibility bus hands it to a screen reader.
namespace {

// Looked up on each call, so the lambdas in the table of places fetch their text when they run,
// not when the table is built.
const Translations &tables()
{
    return LocaleSettings::instance().providerTable();
}

// The first node with this role and name, once it shows.
QAccessibleInterface *waitForNode(ShellHarness &shell, QAccessible::Role role, const QString &name)
{
    // The search runs again on each poll and overwrites the pointer. When time runs out the last
    // search has found nothing, so the caller gets null and must check for it. The node belongs to
    // Qt and must not be deleted.
    QAccessibleInterface *node = nullptr;
    waitUntil([&] { return (node = findNode(&shell.view(), role, name)) != nullptr; });
    return node;
}

// What a screen reader does to a control: its named action.
void act(ShellHarness &shell, QAccessible::Role role, const QString &name, const QString &action)
{
    // A failed ASSERT leaves this helper only, not the test that called it: the failure is
    // recorded and the test carries on with the action not done.
    QAccessibleInterface *node = waitForNode(shell, role, name);
    ASSERT_NE(node, nullptr) << name.toStdString();
    ASSERT_NE(node->actionInterface(), nullptr) << name.toStdString();
    // The action goes through the accessibility interface with no mouse event, so a control that
    // answers clicks alone fails in the checks that follow.
    node->actionInterface()->doAction(action);
}

void press(ShellHarness &shell, QAccessible::Role role, const QString &name)
{
    act(shell, role, name, QAccessibleActionInterface::pressAction());
}

// The first peer has an alias, a model, a type and an emoji. The second has an empty alias and
// only its model filled in here, so the screens must also give a readable name to a device that
// brings none.
QList<DiscoveredDevice> twoPeers()
{
    DiscoveredDevice pixel = loopbackPeer(QStringLiteral("Pixel de Ana"), QStringLiteral("fp-ana"), 54317);
    pixel.deviceModel = QStringLiteral("Pixel 8 Pro");
    pixel.deviceType = TemDeviceType::mobile;
    pixel.emoji = QStringLiteral("🚀");
    DiscoveredDevice desk = loopbackPeer(QString(), QStringLiteral("fp-luis"), 54317);
    desk.deviceModel = QStringLiteral("ThinkPad X1");
    return {pixel, desk};
}

// The two entries differ on purpose: one has an alias, a model and a fingerprint of 20 characters,
// the other has no alias, no model and a fingerprint of 8. The second is the one whose revoke
// button must fall back to the no-name text.
void trustTwo(ShellHarness &shell)
{
    auto trusted = shell.container().notifier(trustedDevicesProvider);
    runTask(trusted->trust(QStringLiteral("Pixel de Ana"), QStringLiteral("Pixel 8 Pro"), QStringLiteral("mobile"),
                           QStringLiteral("0123456789abcdef0123")));
    runTask(trusted->trust(QString(), std::nullopt, QStringLiteral("desktop"), QStringLiteral("short-fp")));
}

// A pill lasts a few seconds: long enough for the tree to be read right after it shows.
void showPill(ShellHarness &shell, const QString &message, bool success, bool error)
{
    // An error wins over a success when both flags are set; with neither the notice is neutral.
    shell.root().notices()->show({message, error     ? Notice::Kind::error
                                           : success ? Notice::Kind::success
                                                     : Notice::Kind::neutral});
}

// Works on an item that has contentY and contentHeight, found by its object name.
void scrollToEnd(ShellHarness &shell, const QString &flickable)
{
    QQuickItem *list = shell.visibleItem(flickable);
    ASSERT_NE(list, nullptr);
    // The last position is the content's height less the visible height: 1500 of content in a list
    // 600 high gives 900. A list that fits would give a negative number, so 0 is the floor.
    list->setProperty("contentY", std::max(0.0, list->property("contentHeight").toDouble() - list->height()));
    spin(std::chrono::milliseconds(50));
}

// One row of the screen table. The harness begins in `start`, the shell settles at `path`, `reach`
// opens whatever has to be open, and the tree is read after that.
struct Place
{
    // Labels the failure trace and the screenshot. Two of the names also decide that the harness
    // gets peers, so renaming one of those means changing that comparison too.
    const char *name;
    ShellHarness::Start start;
    QString path;
    // Brings the screen into the state to read, once it is at `path`.
    std::function<void(ShellHarness &)> reach;
    // What else a screen reader must find there: a node of this role and name.
    QAccessible::Role expectedRole = QAccessible::NoRole;
    // Left empty where the general tree checks are enough; the role is then not looked at.
    std::function<QString()> expectedName;
};

} // namespace

TEST(Accessibility, EveryVisibleTextOfEveryScreenIsInTheTree)
{
    // Qt can leave accessibility off while no screen reader is attached, so it is switched on
    // before the first window exists.
    QAccessible::setActive(true);
    const auto nothing = [](ShellHarness &) {};
    const Place places[] = {
        {"onboarding_intro", ShellHarness::Start::fresh, routePaths::onboarding, nothing},
        {"onboarding_setup", ShellHarness::Start::fresh, routePaths::onboarding,
         [](ShellHarness &shell) {
             // The same button text leads on from both intro pages. Without the pause, the second
             // press could find the button of the page that is still leaving.
             for (int page = 0; page < 2; ++page) {
                 press(shell, QAccessible::Button, tables().onboarding.get_started);
                 spin(std::chrono::milliseconds(400));
             }
         }},
        {"onboarding_emoji_picker", ShellHarness::Start::fresh, routePaths::onboarding,
         [](ShellHarness &shell) {
             for (int page = 0; page < 2; ++page) {
                 press(shell, QAccessible::Button, tables().onboarding.get_started);
                 spin(std::chrono::milliseconds(400));
             }
             // The button and the dialog it opens share one text, so only the Dialog role expected
             // below tells that the picker is open.
             press(shell, QAccessible::Button, tables().settings.choose_avatar_sheet);
             spin(std::chrono::milliseconds(400));
         },
         QAccessible::Dialog, [] { return tables().settings.choose_avatar_sheet; }},
        {"home_empty", ShellHarness::Start::complete, routePaths::home, nothing, QAccessible::StaticText,
         [] { return tables().home.scanning_starting; }},
        {"home_peers", ShellHarness::Start::complete, routePaths::home, nothing, QAccessible::Button,
         [] { return QStringLiteral("Pixel de Ana"); }},
        {"home_add_peer_dialog", ShellHarness::Start::complete, routePaths::home,
         [](ShellHarness &shell) {
             press(shell, QAccessible::Button, tables().home.add_peer_tooltip);
             spin(std::chrono::milliseconds(300));
         },
         QAccessible::Dialog, [] { return tables().home.add_peer_title; }},
        {"home_pill", ShellHarness::Start::complete, routePaths::home,
         [](ShellHarness &shell) { showPill(shell, QStringLiteral("✓ Agregado: Pixel de Ana"), true, false); },
         QAccessible::AlertMessage, [] { return QStringLiteral("✓ Agregado: Pixel de Ana"); }},
        {"home_error_pill", ShellHarness::Start::complete, routePaths::home,
         [](ShellHarness &shell) {
             showPill(shell, tables().home.add_peer_failed(QStringLiteral("192.168.1.9")), false, true);
         },
         QAccessible::AlertMessage, [] { return tables().home.add_peer_failed(QStringLiteral("192.168.1.9")); }},
        {"send_no_devices", ShellHarness::Start::complete, routePaths::send,
         [](ShellHarness &shell) { shell.click(shell.visibleItem(QStringLiteral("destinationTile"))); },
         QAccessible::AlertMessage, [] { return tables().send.no_devices_snackbar; }},
        {"send_text_sheet", ShellHarness::Start::complete, routePaths::send,
         [](ShellHarness &shell) {
             // The node looked for here is the text field inside the sheet, which carries the
             // sheet's title as its own name.
             shell.click(shell.visibleItem(QStringLiteral("card_text")));
             spin(std::chrono::milliseconds(400));
         },
         QAccessible::EditableText, [] { return tables().send.text_sheet_title; }},
        {"send_device_picker", ShellHarness::Start::complete, routePaths::send,
         [](ShellHarness &shell) {
             // The same tile as in send_no_devices. With two peers around it opens the picker,
             // where without any it raises the notice.
             shell.click(shell.visibleItem(QStringLiteral("destinationTile")));
             spin(std::chrono::milliseconds(400));
         },
         QAccessible::Dialog, [] { return tables().send.choose_destination_sheet_title; }},
        {"consent_seven_files", ShellHarness::Start::complete, routePaths::receive,
         [](ShellHarness &shell) {
             // The consent request itself brings the shell to the receive route; nothing navigates
             // there.
             shell.askConsent(QStringLiteral("s1"), QStringLiteral("Pixel de Ana Lucía"), 7);
             ASSERT_TRUE(shell.settleAt(routePaths::receive));
         },
         QAccessible::CheckBox, [] { return tables().receive.remember_device; }},
        {"queue_empty", ShellHarness::Start::complete, routePaths::queue, nothing, QAccessible::StaticText,
         [] { return tables().queue.empty_title; }},
        {"settings_top", ShellHarness::Start::complete, routePaths::settings, nothing},
        {"settings_end", ShellHarness::Start::complete, routePaths::settings,
         [](ShellHarness &shell) { scrollToEnd(shell, QStringLiteral("settingsList")); }, QAccessible::StaticText,
         [] { return tables().settings.version_value; }},
        {"settings_language_sheet", ShellHarness::Start::complete, routePaths::settings,
         [](ShellHarness &shell) {
             shell.click(shell.visibleItem(QStringLiteral("languageRow")));
             spin(std::chrono::milliseconds(400));
         },
         QAccessible::Button, [] { return QStringLiteral("English"); }},
        {"settings_emoji_sheet", ShellHarness::Start::complete, routePaths::settings,
         [](ShellHarness &shell) {
             // The emoji picker lies two presses deep. Each press waits for its button to enter
             // the tree, and each pause lets what it opened come to rest.
             press(shell, QAccessible::Button, tables().settings.avatar);
             spin(std::chrono::milliseconds(400));
             press(shell, QAccessible::Button, tables().settings.avatar_use_emoji);
             spin(std::chrono::milliseconds(400));
         },
         QAccessible::Dialog, [] { return tables().settings.choose_avatar_sheet; }},
        {"settings_snack_bar", ShellHarness::Start::complete, routePaths::settings,
         [](ShellHarness &shell) { shell.root().notices()->showSnackBar(tables().settings.cache_already_clean); },
         QAccessible::AlertMessage, [] { return tables().settings.cache_already_clean; }},
        {"trusted_empty", ShellHarness::Start::complete, routePaths::trustedDevices, nothing, QAccessible::StaticText,
         [] { return tables().trusted_devices.empty_title; }},
        {"trusted_rows", ShellHarness::Start::complete, routePaths::trustedDevices, trustTwo, QAccessible::Button,
         [] { return tables().trusted_devices.revoke_tooltip + QStringLiteral(": Pixel de Ana"); }},
        {"trusted_revoke_dialog", ShellHarness::Start::complete, routePaths::trustedDevices,
         [](ShellHarness &shell) {
             // The rows have to exist before a revoke button can be pressed. The one chosen
             // belongs to the device without an alias, so its name ends in the no-name text.
             trustTwo(shell);
             press(shell, QAccessible::Button,
                   tables().trusted_devices.revoke_tooltip + QStringLiteral(": ") +
                       tables().trusted_devices.device_no_name);
             spin(std::chrono::milliseconds(300));
         },
         QAccessible::Dialog, [] { return tables().trusted_devices.revoke_dialog_title; }},
        {"licences", ShellHarness::Start::complete, routePaths::licences, nothing},
        {"error_view", ShellHarness::Start::complete, QStringLiteral("/nowhere"), nothing},
    };
    // Each place gets a harness of its own, so an open sheet, a notice or a trusted device from
    // one row cannot show up in the next.
    for (const Place &place : places) {
        SCOPED_TRACE(place.name);
        // The names are C strings, and a plain == would compare their addresses; string_view
        // compares the characters. Peers cannot be given to every row, because home_empty and
        // send_no_devices depend on there being none.
        const bool withPeers =
            std::string_view(place.name) == "home_peers" || std::string_view(place.name) == "send_device_picker";
        ShellHarness shell(place.start, QSize(1280, 720), withPeers ? twoPeers() : QList<DiscoveredDevice>());
        // A completed start lands on the home screen first, and other routes are entered from
        // there. Home needs no further step, and receive is left to its `reach`. A fresh start is
        // already on its way to the onboarding.
        if (place.start == ShellHarness::Start::complete) {
            ASSERT_TRUE(shell.settleAt(routePaths::home));
            if (place.path != routePaths::home && place.path != routePaths::receive)
                shell.router().go(place.path);
        }
        // A receive row is still at home at this point, since its request has not been made yet.
        // The unknown path of error_view must settle under its own name like a known one.
        ASSERT_TRUE(shell.settleAt(place.path == routePaths::receive ? routePaths::home : place.path));
        // An ASSERT that fails in here ends the lambda only, so the checks below still run on
        // whatever screen is up.
        place.reach(shell);
        spin(std::chrono::milliseconds(100));
        shell.screenshot(QString::fromLatin1(place.name), QStringLiteral("accessibility"));

        // Icon fonts draw their glyphs as text, so both families are named to keep icons from
        // counting as missing text. Comparing with an empty list, rather than asking whether it is
        // empty, makes a failure print the offending entries.
        EXPECT_EQ(textsMissingFromTree(&shell.view(), {kIconFamily, kFilledIconFamily}), QStringList());
        EXPECT_EQ(controlsRepeatedBelow(&shell.view()), QStringList()) << "each control is one node";
        EXPECT_EQ(unnamedControls(&shell.view()), QStringList());
        // A node need not have a QObject behind it, so that is checked before its class is asked
        // for. QQuickPopupItem is private to Qt, which is why it is matched by class name.
        for (const AccessibleNode &node : accessibleNodes(&shell.view())) {
            if (node.role == QAccessible::Dialog || node.role == QAccessible::AlertMessage)
                EXPECT_FALSE(node.name.isEmpty()) << "every dialog, sheet and notice says what it is";
            // A notice's popup is not a node of its own: no empty popup node around an alert.
            if (node.node->object() != nullptr && node.node->object()->inherits("QQuickPopupItem"))
                EXPECT_FALSE(node.name.isEmpty()) << "a popup in the tree is a named dialog or sheet";
        }
        // An empty std::function tests as false, so rows that expect no particular node skip this
        // part.
        if (place.expectedName) {
            EXPECT_NE(waitForNode(shell, place.expectedRole, place.expectedName()), nullptr)
                << place.expectedName().toStdString();
            if (place.expectedRole == QAccessible::AlertMessage) {
                // Kept in a variable because both iterators must come from the same list. The
                // count covers nodes of every role whose name contains the text: an alert with a
                // label inside repeating it would give 2.
                const QList<AccessibleNode> nodes = accessibleNodes(&shell.view());
                EXPECT_EQ(
                    std::count_if(nodes.begin(), nodes.end(),
                                  [&](const AccessibleNode &node) { return node.name.contains(place.expectedName()); }),
                    1)
                    << "a notice is one alert, not an alert and a copy of its text";
            }
        }
    }
}

TEST(Accessibility, RepeatedButtonsSayWhichDeviceTheyActOn)
{
    QAccessible::setActive(true);
    ShellHarness shell(ShellHarness::Start::complete);
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    shell.router().go(routePaths::trustedDevices);
    ASSERT_TRUE(shell.settleAt(routePaths::trustedDevices));
    // The devices are stored while the page is already showing, so the buttons appear some time
    // later and have to be waited for.
    trustTwo(shell);
    QStringList revokes;
    ASSERT_TRUE(waitUntil([&] {
        // Each poll starts from nothing. Without this, two polls that each saw one button would
        // add up to 2 and end the wait too early.
        revokes.clear();
        for (const AccessibleNode &node : accessibleNodes(&shell.view()))
            if (node.role == QAccessible::Button && node.name.startsWith(tables().trusted_devices.revoke_tooltip))
                revokes.append(node.name);
        return revokes.size() == 2;
    }));
    const QString prefix = tables().trusted_devices.revoke_tooltip + QStringLiteral(": ");
    // Comparing whole lists also fixes the order, which is the order of trusting. The extra
    // parentheses keep the commas within the braces from splitting the macro's arguments.
    EXPECT_EQ(revokes,
              (QStringList{prefix + QStringLiteral("Pixel de Ana"), prefix + tables().trusted_devices.device_no_name}));
}

TEST(Accessibility, SlidersReportTheirRange)
{
    QAccessible::setActive(true);
    ShellHarness shell(ShellHarness::Start::complete, QSize(1280, 720));
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    shell.router().go(routePaths::settings);
    ASSERT_TRUE(shell.settleAt(routePaths::settings));
    // Each entry holds the slider's name, its lowest and its highest value. The range must be in
    // the setting's own units: a slider reporting its position from 0 to 1 would fail on both
    // ends.
    const std::tuple<QString, int, int> sliders[] = {{tables().settings.max_concurrent, 1, 16},
                                                     {tables().settings.max_trusted, 1, 20}};
    for (const auto &[title, low, high] : sliders) {
        QAccessibleInterface *slider = waitForNode(shell, QAccessible::Slider, title);
        ASSERT_NE(slider, nullptr) << title.toStdString();
        // A node without a value interface returns null here, and the reads below would then crash
        // the run instead of failing this test.
        ASSERT_NE(slider->valueInterface(), nullptr);
        EXPECT_EQ(slider->valueInterface()->minimumValue().toInt(), low) << title.toStdString();
        EXPECT_EQ(slider->valueInterface()->maximumValue().toInt(), high) << title.toStdString();
    }
}

// A list's scroll bar tells where the view stands within what it can scroll, and nothing to scroll when it all fits.
TEST(Accessibility, ScrollBarsReportWhereTheViewStands)
{
    QAccessible::setActive(true);
    ShellHarness shell(ShellHarness::Start::complete, QSize(1280, 720));
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    // Takes the first scroll bar met in the tree, so the page under test must not have another one
    // ahead of its list's. The cast gives the null the same type as the other return, which a
    // lambda without a declared return type needs.
    const auto bar = [&] {
        for (const AccessibleNode &node : accessibleNodes(&shell.view()))
            if (node.role == QAccessible::ScrollBar)
                return node.node->valueInterface();
        return static_cast<QAccessibleValueInterface *>(nullptr);
    };
    shell.router().go(routePaths::settings);
    ASSERT_TRUE(shell.settleAt(routePaths::settings));
    // Used only for the reads before scrolling; afterwards the bar is looked up again, as its node
    // may have been replaced.
    QAccessibleValueInterface *settings = bar();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->minimumValue().toInt(), 0);
    EXPECT_EQ(settings->maximumValue().toInt(), 100);
    EXPECT_EQ(settings->currentValue().toInt(), 0);
    scrollToEnd(shell, QStringLiteral("settingsList"));
    // The scale is a percentage of the way, not pixels: 0 at the top and 100 once contentY is at
    // its last position. A missing bar counts as not there yet.
    EXPECT_TRUE(waitUntil([&] { return bar() != nullptr && bar()->currentValue().toInt() == 100; }));
}

// A check box or a switch toggled by a screen reader stores what it then shows, like a click does.
TEST(Accessibility, TogglesStoreTheirValueHoweverTheyAreToggled)
{
    QAccessible::setActive(true);
    // Pairs a control's name with a read of the setting behind it. Reading the container and not
    // the node catches a switch that changes its look without storing anything.
    struct Switch
    {
        QString title;
        std::function<bool(ShellHarness &)> stored;
    };
    const Switch switches[] = {
        {tables().settings.theme_amoled, [](ShellHarness &shell) { return shell.container().read(amoledProvider); }},
        {tables().settings.compress_on_send,
         [](ShellHarness &shell) { return shell.container().read(transferPreferencesProvider).compressOnSend; }},
        {tables().settings.auto_accept,
         [](ShellHarness &shell) { return shell.container().read(autoAcceptTrustedProvider); }},
    };
    ShellHarness shell(ShellHarness::Start::complete, QSize(1280, 720));
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    shell.router().go(routePaths::settings);
    ASSERT_TRUE(shell.settleAt(routePaths::settings));
    for (const Switch &control : switches) {
        SCOPED_TRACE(control.title.toStdString());
        // Checks are made against the value found here, so the test does not depend on the
        // defaults. The second toggle covers the other direction and puts the setting back.
        const bool before = control.stored(shell);
        act(shell, QAccessible::CheckBox, control.title, QAccessibleActionInterface::toggleAction());
        EXPECT_TRUE(waitUntil([&] { return control.stored(shell) != before; }));
        act(shell, QAccessible::CheckBox, control.title, QAccessibleActionInterface::toggleAction());
        EXPECT_TRUE(waitUntil([&] { return control.stored(shell) == before; })) << "and back";
    }

    // The consent screen's box: ticked by the screen reader, the accepted sender becomes trusted.
    shell.router().go(routePaths::home);
    // The request is made from the home screen, so the settings must have been left first.
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    shell.askConsent(QStringLiteral("s1"), QStringLiteral("Pixel de Ana"), 1);
    ASSERT_TRUE(shell.settleAt(routePaths::receive));
    act(shell, QAccessible::CheckBox, tables().receive.remember_device, QAccessibleActionInterface::toggleAction());
    // Looked up afresh after the toggle, and read at once without polling: the box must be ticked
    // by the time the action returns.
    QAccessibleInterface *box = waitForNode(shell, QAccessible::CheckBox, tables().receive.remember_device);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->state().checked);
    press(shell, QAccessible::Button, tables().receive.accept);
    auto trusted = shell.container().notifier(trustedDevicesProvider);
    // The request above was made with the id "s1", and its sender's fingerprint is that id
    // followed by "-fingerprint". Trust is polled because storing it may outlast the press.
    EXPECT_TRUE(waitUntil([&] { return trusted->isTrusted(QStringLiteral("s1-fingerprint")); }));
}

// A choice among several (a segment, a colour swatch, an emoji category, a queue filter) chosen through a screen
// reader's toggle action is made as a click makes it.
TEST(Accessibility, ChoicesAreMadeByTheirToggleAction)
{
    QAccessible::setActive(true);
    const auto toggle = [](ShellHarness &shell, QAccessible::Role role, const QString &name) {
        act(shell, role, name, QAccessibleActionInterface::toggleAction());
    };
    // Searches again on each poll, since a choice may rebuild the nodes. A node that is missing
    // counts as not checked yet, so this ends in false rather than a crash.
    const auto checked = [](ShellHarness &shell, QAccessible::Role role, const QString &name) {
        return waitUntil([&] {
            QAccessibleInterface *node = findNode(&shell.view(), role, name);
            return node != nullptr && node->state().checked;
        });
    };
    {
        // The braces end this window before the next harness starts from a fresh state.
        ShellHarness shell(ShellHarness::Start::complete, QSize(1280, 720));
        ASSERT_TRUE(shell.settleAt(routePaths::home));
        shell.router().go(routePaths::settings);
        ASSERT_TRUE(shell.settleAt(routePaths::settings));
        toggle(shell, QAccessible::RadioButton, tables().settings.theme_dark);
        EXPECT_TRUE(waitUntil([&] { return shell.container().read(themeModeProvider) == ThemeMode::dark; }));
        toggle(shell, QAccessible::RadioButton, QStringLiteral("Mbps"));
        EXPECT_TRUE(waitUntil([&] { return shell.container().read(speedUnitProvider) == SpeedUnit::mbps; }));
        // The swatches share one label and differ by the number after it; number 2 is the one that
        // stores 10B981.
        toggle(shell, QAccessible::RadioButton, tables().settings.color_tag + QStringLiteral(" 2"));
        EXPECT_TRUE(waitUntil([&] {
            // The identity is an asynchronous value: while it has none the pointer is null, and
            // the poll goes on.
            const AsyncValue<LocalDeviceInfo> identity = shell.container().read(localDeviceInfoProvider);
            return identity.valueOrNull() != nullptr && identity.valueOrNull()->colorTag == QLatin1String("10B981");
        }));
        EXPECT_TRUE(checked(shell, QAccessible::RadioButton, tables().settings.color_tag + QStringLiteral(" 2")));

        shell.router().go(routePaths::queue);
        ASSERT_TRUE(shell.settleAt(routePaths::queue));
        // The filter is judged by the checked state of its own node, with no stored setting read.
        toggle(shell, QAccessible::RadioButton, tables().queue.filter_sent);
        EXPECT_TRUE(checked(shell, QAccessible::RadioButton, tables().queue.filter_sent)) << "the queue shows sends";
    }
    {
        ShellHarness shell(ShellHarness::Start::fresh, QSize(1280, 720));
        ASSERT_TRUE(shell.settleAt(routePaths::onboarding));
        // Two presses lead through the intro to the page that holds the colours and the avatar
        // button.
        for (int page = 0; page < 2; ++page) {
            press(shell, QAccessible::Button, tables().onboarding.get_started);
            spin(std::chrono::milliseconds(400));
        }
        toggle(shell, QAccessible::RadioButton, tables().onboarding.brand_color + QStringLiteral(" 3"));
        EXPECT_TRUE(checked(shell, QAccessible::RadioButton, tables().onboarding.brand_color + QStringLiteral(" 3")));
        press(shell, QAccessible::Button, tables().settings.choose_avatar_sheet);
        spin(std::chrono::milliseconds(400));
        // Both the category and the skin tone are chosen before the grid is searched. The
        // thumbs-up looked for at the end carries the medium tone modifier in its name, so a grid
        // still showing untoned emoji has no such button.
        toggle(shell, QAccessible::RadioButton, tables().onboarding.emoji.category_human);
        EXPECT_TRUE(checked(shell, QAccessible::RadioButton, tables().onboarding.emoji.category_human));
        toggle(shell, QAccessible::RadioButton, tables().onboarding.skin_tone.medium);
        EXPECT_TRUE(checked(shell, QAccessible::RadioButton, tables().onboarding.skin_tone.medium));
        EXPECT_NE(waitForNode(shell, QAccessible::Button, QStringLiteral("👍🏽")), nullptr) << "the toned grid";
    }
}

// Seven files in the host's default window: the answers stay on the card, which holds all that it draws.
TEST(ConsentCard, SevenFilesKeepTheAnswersReachableInsideTheCard)
{
    ShellHarness shell(ShellHarness::Start::complete, QSize(1280, 720));
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    shell.askConsent(QStringLiteral("s1"), QStringLiteral("Pixel de Ana"), 7);
    ASSERT_TRUE(shell.settleAt(routePaths::receive));
    QQuickItem *card = shell.visibleItem(QStringLiteral("receiveModal"));
    ASSERT_NE(card, nullptr);
    // Card and buttons are both mapped to scene coordinates; their own positions are relative to
    // different parents and could not be compared.
    const QRectF cardArea = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    // The limit is the height of the window made above, so the two numbers must change together.
    EXPECT_LE(cardArea.bottom(), 720);
    for (const QString &name : {QStringLiteral("acceptButton"), QStringLiteral("rejectButton")}) {
        QQuickItem *button = shell.visibleItem(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        // The whole button has to lie within the card. With a card ending at 700, a button from
        // 670 to 710 fails although most of it shows.
        const QRectF area = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        EXPECT_TRUE(cardArea.contains(area)) << name.toStdString() << " lies on the card without scrolling";
    }
    shell.screenshot(QStringLiteral("seven_files"), QStringLiteral("receive"));
}

TEST(TrustedDevices, BackWithNothingBelowGoesToTheSettings)
{
    ShellHarness shell(ShellHarness::Start::complete);
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    // Going straight to the route leaves no page beneath it, so the back button has nothing to
    // return to and must pick the settings itself.
    shell.router().go(routePaths::trustedDevices);
    ASSERT_TRUE(shell.settleAt(routePaths::trustedDevices));
    shell.click(shell.visibleItem(QStringLiteral("backButton")));
    EXPECT_TRUE(shell.settleAt(routePaths::settings));
}
