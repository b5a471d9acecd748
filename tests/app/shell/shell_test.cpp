/*
 * Uses the application's shell as a person would, through clicks, routes and incoming requests,
 * and reads the outcome from the window's items, the router and the settings. The shell tests each
 * make their own harness, let it settle at a known place and go on from there. The language and
 * the popup count belong to the whole process, so the tests that change them here also set them
 * back. Tests of motion take over the animation clock and step it by hand, checking values
 * strictly inside a move and then the exact ones at its end.
 */
#include "core/engine/queue/queue_providers.h"
#include "core/i18n/locale_settings.h"
#include "core/routing/onboarding_flag.h"
#include "core/routing/routes.h"
#include "core/services/preferences/display_preferences.h"
#include "core/theme/app_theme.h"
#include "core/theme/tembrel_text.h"
#include "core/utils/store_providers.h"
#include "core/widgets/notice_board.h"
#include "core/widgets/popup_count.h"
#include "features/settings/settings_view_model.h"
#include "i18n/translations.h"
#include "platform/settings/settings_store.h"
#include "shell/page_factory.h"
#include "shell/screen_table.h"
#include "tests/app/core/engine/queue/fake_queue_engine.h"
#include "tests/app/qt_printers.h"
#include "tests/app/shell/shell_harness.h"
#include "tests/app/ui/manual_animation_clock.h"
#include "tests/app/ui/qml_scene.h"
#include "tests/support/peers.h"
#include "tests/support/run_task.h"

#include <QAccessible>
#include <QClipboard>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickTextDocument>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace tembrel;
using namespace tembrel::test;
using namespace std::chrono_literals;

namespace {

// A missing item gives an empty text, so a comparison fails with a message instead of reading
// through a null pointer.
QString textOf(QQuickItem *item)
{
    return item != nullptr ? item->property("text").toString() : QString();
}

// Both ends are left out on purpose: a value equal to one of them would mean that the animation
// has not begun or is already over.
bool strictlyBetween(qreal value, qreal low, qreal high)
{
    return value > low && value < high;
}

// The pixels a glyph of `family` covers, drawn 48 points high.
int inkOf(const QString &family, char32_t glyph)
{
    QImage image(64, 64, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(family);
    font.setPixelSize(48);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::fromUcs4(&glyph, 1));
    // The painter has to let go of the image before its pixels are read.
    painter.end();
    int ink = 0;
    // A pixel counts when it is darker than middle grey, so the faint edges left by smoothing add
    // nothing.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return ink;
}

} // namespace

TEST(Shell, FreshStartShowsLoadingThenOnboardingWithoutTabs)
{
    ShellHarness shell(ShellHarness::Start::fresh);
    ASSERT_TRUE(shell.settleAt(routePaths::onboarding));
    // The recorded paths show that the redirect went straight from loading to onboarding. Waiting
    // for the last place alone would not reveal a short stop at home in between.
    EXPECT_EQ(shell.pathsSeen(), (QStringList{routePaths::loading, routePaths::onboarding}));
    EXPECT_EQ(shell.visibleItem(QStringLiteral("bottomNav")), nullptr);
    shell.click(shell.visibleItem(QStringLiteral("skipButton")));
    ASSERT_TRUE(shell.settleAt(routePaths::home)) << "finishing stores the flag and the redirect leads home";
    EXPECT_NE(shell.visibleItem(QStringLiteral("bottomNav")), nullptr);
}

TEST(Shell, SelectedTabDrawsItsSymbolFilled)
{
    ShellHarness shell(ShellHarness::Start::complete);
    ASSERT_TRUE(shell.settleAt(routePaths::home));

    // Both symbol faces are loaded and hold the tabs' glyphs; the house and the gear really are filled (the
    // transfers arrows have no inside to fill).
    const QStringList families = QFontDatabase::families();
    ASSERT_TRUE(families.contains(kIconFamily));
    ASSERT_TRUE(families.contains(kFilledIconFamily));
    // Checked before the ink is compared, because Qt draws a glyph that a font lacks from another
    // font, and the counts would then say nothing about these two faces.
    for (const char32_t glyph : {U'\ue88a', U'\ue8d5', U'\ue8b8'})
        EXPECT_TRUE(QFontMetrics(QFont(kFilledIconFamily)).inFontUcs4(glyph)) << int(glyph);
    // Asks for more than a quarter of extra ink: an outline of 400 pixels needs a filled glyph of
    // over 500. Two faces that draw the same shape would fail.
    for (const char32_t glyph : {U'\ue88a', U'\ue8b8'})
        EXPECT_GT(inkOf(kFilledIconFamily, glyph), inkOf(kIconFamily, glyph) * 5 / 4) << int(glyph);

    const QList<QString> paths{routePaths::home, routePaths::queue, routePaths::settings};
    // Each selection is checked against all three tabs, nine icons in all, so a tab that stays
    // filled after the selection has moved on is caught as well.
    for (int selected = 0; selected < 3; ++selected) {
        shell.click(shell.visibleItem(QStringLiteral("tab%1").arg(selected)));
        ASSERT_TRUE(shell.settleAt(paths[selected]));
        for (int index = 0; index < 3; ++index) {
            QQuickItem *tab = shell.visibleItem(QStringLiteral("tab%1").arg(index));
            ASSERT_NE(tab, nullptr);
            auto *icon = tab->findChild<QQuickItem *>(QStringLiteral("tabIcon"));
            ASSERT_NE(icon, nullptr);
            EXPECT_EQ(icon->property("font").value<QFont>().family(),
                      index == selected ? kFilledIconFamily : kIconFamily)
                << "selected " << selected << ", tab " << index;
        }
    }
}

TEST(Shell, TabsKeepTheShellAndOuterRoutesHideTheTabBar)
{
    ShellHarness shell(ShellHarness::Start::complete);
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    // The scaffold and the tab bar are kept as pointers, so the comparisons below prove that the
    // same items live on, not that new ones carry the same names.
    QQuickItem *scaffold = shell.visibleItem(QStringLiteral("shellScaffold"));
    ASSERT_NE(scaffold, nullptr);
    QQuickItem *nav = shell.visibleItem(QStringLiteral("bottomNav"));
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->property("currentIndex").toInt(), 0);

    shell.click(shell.visibleItem(QStringLiteral("tab1")));
    ASSERT_TRUE(shell.settleAt(routePaths::queue));
    EXPECT_EQ(shell.visibleItem(QStringLiteral("shellScaffold")), scaffold) << "the shell stays across tabs";
    EXPECT_EQ(nav->property("currentIndex").toInt(), 1);
    shell.click(shell.visibleItem(QStringLiteral("tab2")));
    ASSERT_TRUE(shell.settleAt(routePaths::settings));
    EXPECT_EQ(nav->property("currentIndex").toInt(), 2);

    // The target holds an escaped space. The router's current path does not include the query, so
    // the wait is for the plain send path.
    shell.router().push(QStringLiteral("/send?target=fp%201"));
    ASSERT_TRUE(shell.settleAt(routePaths::send));
    EXPECT_EQ(shell.visibleItem(QStringLiteral("bottomNav")), nullptr) << "the send screen has no tab bar";
    shell.click(shell.visibleItem(QStringLiteral("backButton")));
    ASSERT_TRUE(shell.settleAt(routePaths::settings));
    // A push leaves the page below in place, so going back finds the very scaffold from before,
    // still on the settings tab.
    EXPECT_EQ(shell.visibleItem(QStringLiteral("shellScaffold")), scaffold);

    // Pages that left are deleted with their view models once the views are done with them.
    QPointer<QQuickItem> settingsPage = shell.root().stack()->pageAt(0);
    // Unlike push, go leaves nothing of the old stack to come back to, so the settings page has no
    // further use and can be deleted.
    shell.router().go(routePaths::send);
    ASSERT_TRUE(shell.settleAt(routePaths::send));
    // The QPointer turns null when the page is deleted. That may happen after the stack has come
    // to rest, hence a wait and not a plain check.
    EXPECT_TRUE(waitUntil([&] { return settingsPage.isNull(); }));
}

TEST(Shell, IncomingTransferMovesHomeToQueueOnlyWithoutOpenPopups)
{
    ShellHarness shell(ShellHarness::Start::complete);
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    // Counts as an open popup without any dialog being made: the move to the queue depends on the
    // count alone.
    PopupCount::instance().opened();
    shell.incoming().add(TransferRequest{});
    // Nothing is expected to happen, so the test has to allow time in which a wrong move could
    // show itself.
    spin(50ms);
    EXPECT_EQ(shell.router().currentPath(), routePaths::home);
    PopupCount::instance().closed();
    // The same event again, now with the count back at zero. As nothing else differs, the popup is
    // what held the first one back.
    shell.incoming().add(TransferRequest{});
    EXPECT_TRUE(shell.settleAt(routePaths::queue));
}

// Every page's theme button is the one action: light when the stored mode is dark, else dark, "system" on a dark
// desktop included. Each offers what it would store: the pages by the theme shown, the settings by the stored mode.
TEST(Shell, EveryThemeButtonTogglesTheStoredMode)
{
    ShellHarness shell(ShellHarness::Start::complete);
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    shell.desktop().setScheme(ColorScheme::PreferDark);
    const auto theme = shell.container().notifier(themeModeProvider);
    const auto store = shell.container().read(settingsStoreProvider);
    const Translations &texts = t();
    for (const QString &path : {routePaths::home, routePaths::queue, routePaths::send, routePaths::settings}) {
        SCOPED_TRACE(path.toStdString());
        // Each round ends with light stored, so the next has to go back to system before its first
        // expectation holds.
        runTask(theme->setMode(ThemeMode::system));
        shell.router().go(path);
        ASSERT_TRUE(shell.settleAt(path));
        QQuickItem *button = shell.visibleItem(QStringLiteral("themeButton"));
        ASSERT_NE(button, nullptr);
        const auto offered = [button] { return button->property("tooltip").toString(); };
        // With system stored on a dark desktop the window is dark, so the pages offer light
        // although the first click stores dark. The settings page looks at the stored mode, which
        // is not dark yet, and offers dark.
        EXPECT_EQ(offered(), path == routePaths::settings ? texts.settings.theme_change_to_dark
                                                          : texts.settings.theme_change_to_light);
        shell.click(button);
        // The click only starts the write, so the store is polled. Once dark is there, the theme
        // shown and the stored mode agree, and every page offers light.
        EXPECT_TRUE(waitUntil([&] { return store->getString(kThemeModeKey) == QStringLiteral("dark"); }));
        EXPECT_EQ(theme->state(), ThemeMode::dark);
        EXPECT_TRUE(waitUntil([&] { return offered() == texts.settings.theme_change_to_light; }));
        // From a stored dark the same button leads to light, which completes the toggle.
        shell.click(button);
        EXPECT_TRUE(waitUntil([&] { return store->getString(kThemeModeKey) == QStringLiteral("light"); }));
        EXPECT_TRUE(waitUntil([&] { return offered() == texts.settings.theme_change_to_dark; }));
    }
}

// A peer's kind has one icon wherever the peer is shown: on home and in the queue's live rows, whose sender the
// queue cannot look up in discovery without a fingerprint.
TEST(Shell, APeerOfUnknownKindShowsOneIconOnHomeAndInTheQueue)
{
    DiscoveredDevice box = loopbackPeer(QStringLiteral("Caja"), QString(), 54317);
    box.deviceType = TemDeviceType::unknown;
    // Declared before the shell and therefore destroyed after it: the override below keeps a
    // reference to this queue for as long as the container lives.
    FakeQueueEngine queue;
    ShellHarness shell(ShellHarness::Start::complete, QSize(420, 760), {box},
                       {queueSourcesProvider.overrideWith([&queue](const Ref &) { return queue.sources(); })});
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    // Collects the icons of the visible avatars in the named list. A list that is not on screen
    // gives an empty result, so the waits below simply poll again.
    const auto iconsIn = [&shell](const QString &list) {
        QStringList icons;
        QQuickItem *shown = shell.visibleItem(list);
        if (shown == nullptr)
            return icons;
        for (QQuickItem *icon : QmlScene::findItems(shown, QStringLiteral("avatarIcon")))
            if (icon->isVisible())
                icons.append(icon->property("icon").toString());
        return icons;
    };
    ASSERT_TRUE(waitUntil([&] { return iconsIn(QStringLiteral("peerList")).size() == 1; }));
    // What home shows becomes the expected value. The test thus demands that both places agree,
    // without fixing which icon an unknown kind has.
    const QString onHome = iconsIn(QStringLiteral("peerList")).constFirst();

    shell.router().go(routePaths::queue);
    ASSERT_TRUE(shell.settleAt(routePaths::queue));
    // Takes over the alias and the kind but no fingerprint, so the icon in the queue has to come
    // from the kind alone.
    SenderInfo sender;
    sender.alias = box.alias;
    sender.deviceType = box.deviceType;
    IncomingFile file;
    file.file.id = QStringLiteral("f");
    file.file.fileName = QStringLiteral("a.txt");
    file.file.size = 10;
    OrderedMap<IncomingFile> files;
    files.insert(file.file.id, file);
    queue.sessions.append(
        std::make_shared<ReceiveSession>(QStringLiteral("in"), sender, files, QStringLiteral("/tmp")));
    queue.sendStarted.add(TransferSendStarted{.sendId = QStringLiteral("out"),
                                              .target = sender,
                                              .fileNames = {QStringLiteral("b.txt")},
                                              .displayNames = {QStringLiteral("b.txt")},
                                              .totalBytes = 10});
    // One row comes from the received session and one from the send that has started, so the list
    // is complete with two icons.
    ASSERT_TRUE(waitUntil([&] { return iconsIn(QStringLiteral("queueList")).size() == 2; }));
    EXPECT_EQ(iconsIn(QStringLiteral("queueList")), QStringList({onHome, onHome})) << "received, then sent";
}

TEST(Shell, PagesThatCannotBeMadeShowTheErrorViewWithACopyableReport)
{
    ShellHarness shell(ShellHarness::Start::complete);
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    shell.router().push(QStringLiteral("/nowhere"));
    ASSERT_TRUE(shell.settleAt(QStringLiteral("/nowhere")));
    QQuickItem *report = shell.visibleItem(QStringLiteral("errorReport"));
    ASSERT_NE(report, nullptr);
    const QString text = textOf(report);
    // The harness starts in Spanish, and so does the report's heading.
    EXPECT_TRUE(text.startsWith(t().common.error_widget_title + QStringLiteral("\n\nMensaje:\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("no route for /nowhere")));
    // No QML component failed here, the path merely has no route, so the report has no places to
    // list.
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n\nStack:\n(no stack)")));
    EXPECT_TRUE(report->property("selectByMouse").toBool());
    // 1.4 x 11 gives a distance of 15.4 from line to line, with 0.01 allowed for rounding.
    EXPECT_NEAR(linePitch(report), 1.4 * 11, 0.01) << "lines 1.4 times the 11-point size apart";

    // Emptied first, so that the text found afterwards must come from this copy and not from an
    // earlier one.
    QGuiApplication::clipboard()->clear();
    QMetaObject::invokeMethod(report, "selectAll");
    QMetaObject::invokeMethod(report, "copy");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);

    // A page whose component has errors: the report carries the errors' places as its stack.
    PageFactory factory(shell.container(), std::shared_ptr<AppRouter>(&shell.router(), [](AppRouter *) {}),
                        *shell.view().engine());
    // The caller owns the page it gets, hence the unique_ptr. A QML file that does not exist gives
    // an item too: the error view takes the page's place.
    std::unique_ptr<QQuickItem> broken(
        factory.createPage(QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Shell/Missing.qml"))));
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->objectName(), QStringLiteral("errorView"));
    const QString brokenReport = broken->property("report").toString();
    EXPECT_TRUE(brokenReport.contains(QStringLiteral("Missing.qml"))) << brokenReport.toStdString();
    EXPECT_FALSE(brokenReport.endsWith(QStringLiteral("(no stack)")));
}

TEST(ScreenTable, PlacesInTheirOrderWithTheShellAroundTheMainTabs)
{
    QStringList paths;
    QStringList inShell;
    QStringList tabs;
    // One pass fills three lists in the table's order, so a place that has moved fails the test
    // just like one added or lost.
    for (const RouteEntry &route : shellRoutes()) {
        paths.append(route.path);
        if (route.inShell)
            inShell.append(route.path);
        if (route.transition == RouteTransition::tab)
            tabs.append(route.path);
    }
    EXPECT_EQ(paths, (QStringList{routePaths::loading, routePaths::onboarding, routePaths::shellRoot, routePaths::home,
                                  routePaths::queue, routePaths::settings, routePaths::send, routePaths::receive,
                                  routePaths::trustedDevices, routePaths::licences, routePaths::transfer}));
    // The shell root lies inside the shell but is no tab, so it is missing from the next list.
    EXPECT_EQ(inShell, (QStringList{routePaths::shellRoot, routePaths::home, routePaths::queue, routePaths::settings}));
    EXPECT_EQ(tabs, (QStringList{routePaths::home, routePaths::queue, routePaths::settings}));
    // The tab bar draws the tabs the table declares, in its order.
    QStringList drawn;
    // Icon and label are joined into one text, so an icon paired with the wrong label fails as
    // well as a wrong order.
    for (const ShellTab &tab : shellTabs())
        drawn.append(tab.icon + u' ' + tab.label(t()));
    EXPECT_EQ(drawn, (QStringList{QStringLiteral("home ") + t().common.navbar_home,
                                  QStringLiteral("transfers ") + t().common.navbar_transfers,
                                  QStringLiteral("settings ") + t().common.navbar_settings}));
}

TEST(Shell, EveryRouteShowsItsScreen)
{
    ShellHarness shell(ShellHarness::Start::complete);
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    // The router is lent through a shared pointer whose deleter does nothing. It belongs to the
    // shell, and with the usual deleter it would be destroyed a second time.
    PageFactory factory(shell.container(), std::shared_ptr<AppRouter>(&shell.router(), [](AppRouter *) {}),
                        *shell.view().engine());
    // The pages are made by the factory directly and not by navigation, so the screens a redirect
    // would skip, such as loading once onboarding is complete, are covered too.
    for (const Screen &screen : screenTable()) {
        const QString &path = screen.route.path;
        RouterEntry entry;
        entry.location = Location::parse(path);
        entry.route = shell.router().findRoute(path);
        // Ends the test here if the router does not know the path, before the entry with a null
        // route reaches the factory.
        ASSERT_NE(entry.route, nullptr) << path.toStdString() << " is no route of the router";
        if (path == routePaths::shellRoot)
            continue; // always redirected home
        std::unique_ptr<QQuickItem> page(factory.createPage(entry));
        ASSERT_NE(page, nullptr);
        EXPECT_NE(page->objectName(), QStringLiteral("errorView"))
            << path.toStdString() << ": " << page->property("report").toString().toStdString();
        // The two sides must agree in both directions: a screen that declares a view model has to
        // get one, and a screen that declares none must not have any.
        EXPECT_EQ(page->property("viewModel").value<QObject *>() != nullptr, bool(screen.makeViewModel))
            << path.toStdString();
    }
}

TEST(Shell, CopiedNoticeReplacesTheSnackBarShown)
{
    ShellHarness shell(ShellHarness::Start::complete);
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    QQuickItem *layer = shell.visibleItem(QStringLiteral("noticeLayer"));
    ASSERT_NE(layer, nullptr);
    const auto shown = [layer] { return layer->property("shownSnackBar").value<QObject *>(); };
    shell.root().showCopiedNotice();
    // A QPointer, since the test goes on to check that this very snack bar is deleted.
    QPointer<QObject> first = shown();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->property("bottomGap").toReal(), AppRootViewModel::kSnackBarAboveTabs) << "above the tab bar";
    shell.root().showCopiedNotice();
    // Carries out the pending deletions now, without running the event loop. No time passes for a
    // fade-out, so the check below proves that the first snack bar does not linger beside the
    // second.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first) << "the snack bar shown goes at once";
    ASSERT_NE(shown(), nullptr);
    // The replacement has to fade in before visibleItem finds its message, because items with no
    // opacity are passed over.
    EXPECT_TRUE(waitUntil([&] { return shell.visibleItem(QStringLiteral("snackBarMessage")) != nullptr; }));
    EXPECT_EQ(textOf(shell.visibleItem(QStringLiteral("snackBarMessage"))), t().common.copied_to_clipboard);
}

TEST(Shell, ScreenNoticesGoToTheShellSnackBar)
{
    ShellHarness shell(ShellHarness::Start::complete);
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    shell.router().go(routePaths::settings);
    ASSERT_TRUE(shell.settleAt(routePaths::settings));
    QQuickItem *clearCache = nullptr;
    // The row may appear later than its page. The assignment inside the condition is intended: it
    // keeps the item that ended the wait.
    ASSERT_TRUE(
        waitUntil([&] { return (clearCache = shell.visibleItem(QStringLiteral("clearCacheRow"))) != nullptr; }));
    // Invoked by name instead of through a mouse click, so the row need not lie within the visible
    // part of the page.
    QMetaObject::invokeMethod(clearCache, "tapped");
    EXPECT_TRUE(waitUntil([&] { return shell.visibleItem(QStringLiteral("snackBarMessage")) != nullptr; }));
    // The item on screen could belong to any board; this ties the notice to the one the shell's
    // root owns.
    EXPECT_FALSE(shell.root().notices()->snackBar().isEmpty());
}

TEST(Shell, QtsOwnTextsFollowTheLanguage)
{
    ShellHarness shell(ShellHarness::Start::complete);
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    // Asks for a text from Qt's own catalogue under the context of its standard buttons, so the
    // application's tables play no part in the answer.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"))
        << "Spanish: Qt's dialogs and controls speak it too";
    runTask(shell.container().notifier(localeProvider)->setLocale(AppLocaleOption::en));
    EXPECT_TRUE(
        waitUntil([] { return QCoreApplication::translate("QPlatformTheme", "Cancel") == QLatin1String("Cancel"); }));
    // The way back is tested as well, and it leaves the process in Spanish as the test found it.
    runTask(shell.container().notifier(localeProvider)->setLocale(AppLocaleOption::es));
    EXPECT_TRUE(
        waitUntil([] { return QCoreApplication::translate("QPlatformTheme", "Cancel") == QLatin1String("Cancelar"); }));
}

TEST(Shell, FailingSettingsWriteIsLoggedAndTheStateStillChanges)
{
    ShellHarness shell(ShellHarness::Start::complete);
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    // A store whose file can never be written: its folder is a file.
    QTemporaryDir folder;
    QFile blocker(folder.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A container apart from the shell's, so the failing store does not touch the one the shell
    // runs on. The shell lends its router only.
    ProviderContainer container({settingsStoreProvider.overrideWithValue(
        std::make_shared<SettingsStore>(blocker.fileName() + QStringLiteral("/s.json")))});
    SettingsViewModel settings(PageContext{&container, std::shared_ptr<AppRouter>(&shell.router(), [](AppRouter *) {}),
                                           Location::parse(routePaths::settings)});
    settings.appearance()->setThemeIndex(1); // dark
    settings.appearance()->setAmoled(true);
    // Read straight after the setters: the state changes without waiting for the write to finish.
    EXPECT_EQ(container.read(themeModeProvider), ThemeMode::dark);
    EXPECT_TRUE(container.read(amoledProvider));
    spin(300ms); // the writes fail meanwhile; the process goes on
    // Read once more after the writes have had time to fail, since a failure that put the old
    // value back would show only now.
    EXPECT_EQ(container.read(themeModeProvider), ThemeMode::dark);
    runTask(container.dispose());
}

namespace {

// The controls a person can use on screen, as a screen reader sees them, that carry no name.
QStringList unnamedControls(QQuickItem *from)
{
    // Items of other roles, such as plain text or containers, are not reported when they lack a
    // name.
    static const QList<QAccessible::Role> controls{QAccessible::Button, QAccessible::PageTab, QAccessible::CheckBox,
                                                   QAccessible::MenuItem, QAccessible::EditableText};
    QStringList unnamed;
    for (QQuickItem *child : from->childItems()) {
        // Children of an invisible item are invisible too, so the whole branch can be left out.
        if (!child->isVisible())
            continue;
        // An item without an accessible interface is not reported itself, but the walk still goes
        // on into its children.
        if (QAccessibleInterface *control = QAccessible::queryAccessibleInterface(child)) {
            // The class and object name are put in the result so that a failing comparison tells
            // which control is meant.
            if (controls.contains(control->role()) && control->text(QAccessible::Name).isEmpty())
                unnamed.append(QString::fromLatin1(child->metaObject()->className()) + QLatin1Char(' ') +
                               child->objectName());
        }
        unnamed += unnamedControls(child);
    }
    return unnamed;
}

} // namespace

TEST(Shell, EveryControlHasAnAccessibleName)
{
    ShellHarness shell(ShellHarness::Start::fresh);
    ASSERT_TRUE(shell.settleAt(routePaths::onboarding));
    EXPECT_EQ(unnamedControls(shell.view().contentItem()), QStringList()) << "onboarding";
    // Going home is not allowed yet: the redirect sends the router back, and skipping the
    // onboarding is what opens the way.
    shell.router().go(routePaths::home);
    ASSERT_TRUE(shell.settleAt(routePaths::onboarding)) << "still not complete";
    shell.click(shell.visibleItem(QStringLiteral("skipButton")));
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    int tabs = 0;
    // The role is checked by hand because unnamedControls looks at certain roles only. A tab that
    // lost its role would drop out of that search and seem to be in order.
    for (QQuickItem *tab : {shell.visibleItem(QStringLiteral("tab0")), shell.visibleItem(QStringLiteral("tab1")),
                            shell.visibleItem(QStringLiteral("tab2"))}) {
        ASSERT_NE(tab, nullptr);
        QAccessibleInterface *control = QAccessible::queryAccessibleInterface(tab);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->role(), QAccessible::PageTab);
        ++tabs;
    }
    EXPECT_EQ(tabs, 3);
    // The list ends with a path that has no route, so the controls of the error view are checked
    // too.
    for (const QString &path :
         {routePaths::home, routePaths::queue, routePaths::settings, routePaths::send, routePaths::receive,
          routePaths::trustedDevices, routePaths::licences, routePaths::transfer, QStringLiteral("/nowhere")}) {
        shell.router().go(path);
        ASSERT_TRUE(shell.settleAt(path));
        EXPECT_EQ(unnamedControls(shell.view().contentItem()), QStringList()) << path.toStdString();
    }
    // A screen reader presses the first tab through its action.
    shell.router().go(routePaths::settings);
    ASSERT_TRUE(shell.settleAt(routePaths::settings));
    QAccessibleInterface *homeTab = QAccessible::queryAccessibleInterface(shell.visibleItem(QStringLiteral("tab0")));
    ASSERT_NE(homeTab->actionInterface(), nullptr);
    // Goes through the accessible action and not through a mouse event: a tab with the right name
    // and role that ignores a screen reader's press fails here.
    homeTab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(shell.settleAt(routePaths::home));
}

TEST(PopupCount, OpenCloseReplaceAndDestroyedPagesReturnToZero)
{
    // Two dialogs, a menu and an item that holds a dialog of its own. The aliases hand the objects
    // to the test; the second dialog is reached through the two functions alone, which let several
    // popups change within one call.
    QmlScene scene(R"(
import QtQuick
import QtQuick.Controls.Basic
import Tembrel.Ui
Item {
    width: 600; height: 500
    property alias first: first
    property alias menu: menu
    property alias page: page
    TemDialog { id: first }
    TemDialog { id: second }
    TemMenu { id: menu; MenuItem { text: "uno" } }
    Item { id: page; property alias dialog: pageDialog; TemDialog { id: pageDialog } }
    function replaceFirst() { first.close(); second.open() }
    function closeAll() { second.close(); first.close() }
}
)");
    ASSERT_NE(scene.root(), nullptr);
    auto count = [] { return PopupCount::instance().value(); };
    ASSERT_EQ(count(), 0);
    auto *first = scene.root()->property("first").value<QObject *>();
    auto *menu = scene.root()->property("menu").value<QObject *>();
    QMetaObject::invokeMethod(first, "open");
    EXPECT_EQ(count(), 1);
    QMetaObject::invokeMethod(menu, "open");
    EXPECT_EQ(count(), 2) << "a menu counts as well";
    QMetaObject::invokeMethod(menu, "close");
    EXPECT_EQ(count(), 1) << "a popup on its way out counts no more";
    // Closing one dialog and opening the other comes to 1 - 1 + 1 = 1. The wait lets the first
    // finish its closing animation, so a dialog that gave its count back twice would show up as 0.
    scene.call("replaceFirst");
    ASSERT_TRUE(waitUntil([&] { return !first->property("visible").toBool(); }));
    EXPECT_EQ(count(), 1) << "a replaced dialog hands its count to the new one";
    scene.call("closeAll");
    EXPECT_EQ(count(), 0) << "the count falls as the closing starts, not after its animation";

    auto *page = scene.root()->property("page").value<QQuickItem *>();
    QMetaObject::invokeMethod(page->property("dialog").value<QObject *>(), "open");
    EXPECT_EQ(count(), 1);
    // Nothing closes the dialog, so its count has to be given back as it is destroyed. Otherwise
    // the count would stay at 1 for the rest of the process and keep the shell from moving to the
    // queue.
    delete page; // the page goes with its dialog still open
    EXPECT_EQ(count(), 0);
    // One closing without an opening before it. A count of -1 would swallow the next popup, which
    // would then read as 0.
    PopupCount::instance().closed();
    EXPECT_EQ(count(), 0) << "never below zero";
}

TEST(Shell, ReceiveLiesOverTheHomePageWhichStaysShownAsItsBackdrop)
{
    ShellHarness shell(ShellHarness::Start::complete);
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    // Page 0 is the bottom of the root stack. The pointer serves below to show that home is
    // neither deleted nor made anew.
    QPointer<QQuickItem> home = shell.root().stack()->pageAt(0);
    ASSERT_NE(home, nullptr);

    shell.askConsent(QStringLiteral("s1"), QStringLiteral("Pixel de Ana"), 3);
    ASSERT_TRUE(shell.settleAt(routePaths::receive)) << "a request brings the consent screen over home";
    ASSERT_EQ(shell.root().stack()->size(), 2);
    QPointer<QQuickItem> receive = shell.root().stack()->pageAt(1);
    ASSERT_NE(receive, nullptr);
    EXPECT_EQ(shell.root().stack()->pageAt(0), home) << "the page below stays created";
    EXPECT_EQ(shell.visibleItem(QStringLiteral("shellScaffold")), home.data()) << "and shown";
    EXPECT_TRUE(receive->isVisible());
    // The consent page is given the page below as the source of its backdrop, which is why home
    // must stay created and shown.
    EXPECT_EQ(receive->property("backdropSource").value<QQuickItem *>(), home.data());
    QQuickItem *backdrop = shell.visibleItem(QStringLiteral("receiveBackdrop"));
    ASSERT_NE(backdrop, nullptr);
    EXPECT_TRUE(waitUntil([&] { return backdrop->property("ready").toBool(); })) << "the backdrop grabbed home";
    QQuickItem *modal = shell.visibleItem(QStringLiteral("receiveModal"));
    ASSERT_NE(modal, nullptr);
    // The middle of the window, 210 by 380 at the harness's default size, is turned into the
    // card's own coordinates and has to lie inside it.
    EXPECT_TRUE(modal->contains(modal->mapFromScene(QPointF(shell.view().width() / 2.0, shell.view().height() / 2.0))))
        << "the card is centred";

    shell.router().pop();
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    EXPECT_EQ(shell.root().stack()->pageAt(0), home) << "popping returns to the same home page";
    EXPECT_EQ(shell.visibleItem(QStringLiteral("shellScaffold")), home.data());
    EXPECT_TRUE(waitUntil([&] { return receive.isNull(); })) << "the consent page is deleted once it has left";

    // An opaque page pushed over it hides it like any page below; popping that lays it over home again.
    shell.router().push(routePaths::receive);
    ASSERT_TRUE(shell.settleAt(routePaths::receive));
    // Taken again, as the earlier pointer became null with the first consent page.
    receive = shell.root().stack()->pageAt(1);
    shell.router().push(routePaths::trustedDevices);
    ASSERT_TRUE(shell.settleAt(routePaths::trustedDevices));
    // Out of sight but still in the stack: after the pop the same page is found again, not a new
    // one.
    EXPECT_EQ(shell.visibleItem(QStringLiteral("receiveModal")), nullptr);
    EXPECT_EQ(shell.visibleItem(QStringLiteral("shellScaffold")), nullptr);
    shell.router().pop();
    ASSERT_TRUE(shell.settleAt(routePaths::receive));
    EXPECT_EQ(shell.root().stack()->pageAt(1), receive) << "the same consent page";
    EXPECT_NE(shell.visibleItem(QStringLiteral("receiveModal")), nullptr);
    EXPECT_EQ(shell.visibleItem(QStringLiteral("shellScaffold")), home.data());
    // Coming back has to join the consent page to home again, or it would lie over nothing.
    EXPECT_EQ(receive->property("backdropSource").value<QQuickItem *>(), home.data());
    shell.router().pop();
    ASSERT_TRUE(shell.settleAt(routePaths::home));

    // As the only page it lies over nothing and draws the page colour; going on replaces it with an opaque page.
    shell.router().go(routePaths::receive);
    ASSERT_TRUE(shell.settleAt(routePaths::receive));
    // go put the consent page in place of the whole stack, so there is no page beneath to serve as
    // its backdrop.
    ASSERT_EQ(shell.root().stack()->size(), 1);
    EXPECT_EQ(shell.root().stack()->pageAt(0)->property("backdropSource").value<QQuickItem *>(), nullptr);
    EXPECT_EQ(shell.visibleItem(QStringLiteral("shellScaffold")), nullptr);
    shell.router().go(routePaths::settings);
    ASSERT_TRUE(shell.settleAt(routePaths::settings));
    EXPECT_NE(shell.visibleItem(QStringLiteral("shellScaffold")), nullptr);
    EXPECT_EQ(shell.visibleItem(QStringLiteral("receiveBackdrop")), nullptr);
}

// The consent screen comes in over home and leaves the same way: the blur and the dim fade in over the sharp page
// below while the card grows into place, and the reverse on the way out. Home stays shown through all of it, and
// the root stack counts as busy until the move has ended.
TEST(Shell, ReceiveFadesInOverHomeAndOutAgain)
{
    ShellHarness shell(ShellHarness::Start::complete);
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    QPointer<QQuickItem> home = shell.root().stack()->pageAt(0);
    QQuickItem *rootStack = QmlScene::findItems(shell.view().contentItem(), QStringLiteral("rootStack")).value(0);
    ASSERT_NE(rootStack, nullptr);
    const auto busy = [&] { return rootStack->property("busy").toBool(); };
    // Taken over after home has settled; from here on no animation advances between two steps, so
    // the values read are those of a known moment.
    ManualAnimationClock clock;

    shell.askConsent(QStringLiteral("s1"), QStringLiteral("Pixel de Ana"), 3);
    // settleAt cannot be used yet, as it waits for the stack to stop moving and the clock is
    // standing still.
    ASSERT_TRUE(waitUntil([&] { return shell.root().stack()->size() == 2; }));
    QPointer<QQuickItem> receive = shell.root().stack()->pageAt(1);
    ASSERT_NE(receive, nullptr);
    // The parts start with no opacity, which visibleItem would leave out, so they are searched for
    // within the new page.
    QQuickItem *modal = QmlScene::findItems(receive, QStringLiteral("receiveModal")).value(0);
    QQuickItem *dim = QmlScene::findItems(receive, QStringLiteral("receiveDim")).value(0);
    QQuickItem *backdrop = QmlScene::findItems(receive, QStringLiteral("receiveBackdrop")).value(0);
    ASSERT_NE(modal, nullptr);
    ASSERT_NE(dim, nullptr);
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(receive->property("reveal").toReal(), 0.0) << "it starts out of sight";
    EXPECT_TRUE(busy());

    // A point inside the entrance. The ranges below follow from where each part starts and ends:
    // the card grows from 0.85 to 1, and the dim goes from 0 to 0.2.
    clock.step(150);
    EXPECT_TRUE(busy()) << "the router's waits hold while it comes in";
    EXPECT_TRUE(strictlyBetween(receive->property("reveal").toReal(), 0, 1));
    EXPECT_TRUE(strictlyBetween(modal->scale(), 0.85, 1));
    EXPECT_TRUE(strictlyBetween(modal->opacity(), 0, 1));
    EXPECT_TRUE(strictlyBetween(dim->opacity(), 0, 0.2));
    EXPECT_TRUE(strictlyBetween(backdrop->opacity(), 0, 1));
    EXPECT_EQ(shell.visibleItem(QStringLiteral("shellScaffold")), home.data()) << "home shows through";

    // 150 + 200 = 350 ms go past the end of the entrance, so the values must now be the exact
    // final ones.
    clock.step(200);
    EXPECT_FALSE(busy());
    ASSERT_TRUE(shell.settleAt(routePaths::receive));
    EXPECT_EQ(receive->property("reveal").toReal(), 1.0);
    EXPECT_EQ(modal->scale(), 1.0);
    EXPECT_EQ(modal->opacity(), 1.0);
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.2);
    EXPECT_EQ(backdrop->opacity(), 1.0);

    // Rejecting the only request leaves the route; the screen fades out over home, which takes taps again at once.
    shell.click(shell.visibleItem(QStringLiteral("rejectButton")));
    // The route changes at once while the page is still leaving, so the path is watched without
    // waiting for the stack.
    ASSERT_TRUE(waitUntil([&] { return shell.router().currentPath() == routePaths::home; }));
    EXPECT_TRUE(busy());
    clock.step(125);
    EXPECT_TRUE(busy());
    ASSERT_FALSE(receive.isNull()) << "the page stays while it goes";
    EXPECT_TRUE(receive->isVisible());
    // Disabled while it fades out, so it takes no more input and a second press on its buttons
    // does nothing.
    EXPECT_FALSE(receive->isEnabled());
    EXPECT_TRUE(strictlyBetween(receive->property("reveal").toReal(), 0, 1));
    EXPECT_TRUE(strictlyBetween(modal->scale(), 0.85, 1));
    EXPECT_EQ(shell.visibleItem(QStringLiteral("shellScaffold")), home.data());

    // 125 + 200 = 325 ms cover the whole way out. The page is deleted after that, which the next
    // wait allows for.
    clock.step(200);
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    EXPECT_TRUE(waitUntil([&] { return receive.isNull(); })) << "then it is deleted";
    EXPECT_EQ(shell.root().stack()->pageAt(0), home);

    // A pop in the middle of the entrance turns it round from where it is.
    shell.router().push(routePaths::receive);
    ASSERT_TRUE(waitUntil([&] { return shell.root().stack()->size() == 2; }));
    receive = shell.root().stack()->pageAt(1);
    clock.step(100);
    // Serves as the upper limit after the pop. A way out that began from the fully shown state
    // would be above it one short step later, and one that jumped to the end would be at 0.
    const qreal reached = receive->property("reveal").toReal();
    EXPECT_TRUE(strictlyBetween(reached, 0, 1));
    shell.router().pop();
    // A single short step, enough to see the direction but too little to finish the move.
    clock.step(16);
    EXPECT_TRUE(strictlyBetween(receive->property("reveal").toReal(), 0, reached));
    clock.step(300);
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    EXPECT_TRUE(waitUntil([&] { return receive.isNull(); }));
}

// The root's theme moves: the desktop turning dark under "system", then AMOLED switched on, each move the
// colours of the whole window over 200 ms from those shown, arriving exactly.
TEST(Shell, ThemeChangesMoveTheWindowsColoursOver200Ms)
{
    ShellHarness shell(ShellHarness::Start::complete);
    ASSERT_TRUE(shell.settleAt(routePaths::home));
    QQuickItem *root = shell.view().rootObject();
    ASSERT_EQ(root->objectName(), QStringLiteral("appRoot"));
    const auto shown = [&] { return root->property("color").value<QColor>(); };
    // Every channel has to lie strictly between the two ends, whichever of them is larger, so the
    // same check serves for a move to darker or to lighter colours.
    const auto between = [](const QColor &mid, const QColor &a, const QColor &b) {
        const auto inside = [](float m, float x, float y) { return m > std::min(x, y) && m < std::max(x, y); };
        return inside(mid.redF(), a.redF(), b.redF()) && inside(mid.greenF(), a.greenF(), b.greenF()) &&
               inside(mid.blueF(), a.blueF(), b.blueF());
    };
    // The harness's desktop starts light, and the first step below relies on that as its starting
    // colour.
    ASSERT_EQ(shown(), lightRoles().pageBackground);
    ManualAnimationClock clock;

    struct Step
    {
        std::function<void()> change;
        QColor from;
        QColor to;
    };
    // The steps run in this order: the dark colour that ends the first is where the second begins,
    // and AMOLED shows only because the desktop is dark by then.
    const Step steps[] = {
        {[&] { shell.desktop().setScheme(ColorScheme::PreferDark); }, lightRoles().pageBackground,
         darkRoles().pageBackground},
        {[&] { runTask(shell.container().notifier(amoledProvider)->setEnabled(true)); }, darkRoles().pageBackground,
         amoledRoles().pageBackground},
    };
    for (const Step &step : steps) {
        step.change();
        // The change is made but the clock has not moved, so the window must still show the old
        // colour.
        EXPECT_EQ(shown(), step.from) << "nothing jumps";
        // 100 ms is the middle of the move; the second 100 completes the 200 ms, and the colour
        // must then match exactly.
        clock.step(100);
        EXPECT_TRUE(between(shown(), step.from, step.to)) << shown().name().toStdString();
        EXPECT_FALSE(shell.themeSettled());
        clock.step(100);
        EXPECT_EQ(shown(), step.to);
        EXPECT_TRUE(shell.themeSettled());
    }
}
