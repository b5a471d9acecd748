/*
 * Tests the onboarding redirect, the stack of AppRouter and the router as its provider builds it.
 * The early tests call the redirect function directly or make a router over kPlaces with a
 * redirect of their own or none. The fixture further down uses a container and a settings file,
 * where the onboarding flag loads later and each change of it runs the redirect again. Entry keys
 * tell pages apart: the same key means the page was kept.
 */
#include "core/engine/transfer_service_providers.h"
#include "core/routing/onboarding_flag.h"
#include "core/routing/router_provider.h"
#include "core/utils/store_providers.h"
#include "platform/async/next_turn.h"
#include "platform/providers/provider_container.h"
#include "platform/settings/settings_store.h"
#include "tests/app/qt_printers.h"
#include "tests/support/run_task.h"

#include <QFile>
#include <QTemporaryDir>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tembrel;
using namespace tembrel::test;
using namespace std::chrono_literals;

namespace {

std::exception_ptr loadFailure()
{
    return std::make_exception_ptr(std::runtime_error("settings file unreadable"));
}

// The places these tests move between; the application's come from the shell's screen table.
const std::vector<RouteEntry> kPlaces{
    {routePaths::loading, false, RouteTransition::standard}, {routePaths::onboarding, false, RouteTransition::standard},
    {routePaths::shellRoot, true, RouteTransition::none},    {routePaths::home, true, RouteTransition::tab},
    {routePaths::queue, true, RouteTransition::tab},         {routePaths::settings, true, RouteTransition::tab},
    {routePaths::send, false, RouteTransition::standard},    {routePaths::receive, false, RouteTransition::standard},
};

// Lists the stack from bottom to top, without the queries.
QStringList pathsOf(const AppRouter &router)
{
    QStringList paths;
    for (const RouterEntry &entry : router.stack())
        paths.append(entry.location.path());
    return paths;
}

} // namespace

TEST(RedirectForOnboarding, EveryFlagStateAgainstEveryPath)
{
    // Stands for no redirect: the check below turns a missing result into an empty string and
    // compares it with this.
    const QString stay;
    const QString onboarding = routePaths::onboarding;
    const QString home = routePaths::home;
    struct Flag
    {
        const char *name;
        AsyncValue<bool> value;
    };
    // The last three still carry an earlier value while reloading or after a failure, and that
    // value decides. A failed reload after true therefore acts as true, while an error without a
    // value acts as false.
    const Flag flags[] = {
        {"loading", AsyncValue<bool>::loading()},
        {"error without value", AsyncValue<bool>::error(loadFailure())},
        {"false", AsyncValue<bool>::data(false)},
        {"true", AsyncValue<bool>::data(true)},
        {"reloading after true", AsyncValue<bool>::data(true).reloading()},
        {"reloading after false", AsyncValue<bool>::data(false).reloading()},
        {"failed reload after true", AsyncValue<bool>::data(true).failed(loadFailure())},
    };
    // While the flag is loading no path is redirected. A false flag sends every path but
    // onboarding itself to onboarding; a true one sends only loading and onboarding home and
    // leaves the rest, even the unknown path, alone.
    const QStringList paths{routePaths::loading, routePaths::onboarding, routePaths::home,
                            routePaths::send,    routePaths::shellRoot,  QStringLiteral("/nowhere")};
    // One row per flag, one column per path above.
    const QStringList expected[] = {
        {stay, stay, stay, stay, stay, stay},
        {onboarding, stay, onboarding, onboarding, onboarding, onboarding},
        {onboarding, stay, onboarding, onboarding, onboarding, onboarding},
        {home, home, stay, stay, stay, stay},
        {home, home, stay, stay, stay, stay},
        {onboarding, stay, onboarding, onboarding, onboarding, onboarding},
        {home, home, stay, stay, stay, stay},
    };
    for (size_t row = 0; row < std::size(flags); ++row) {
        for (int column = 0; column < paths.size(); ++column) {
            const std::optional<QString> next = redirectForOnboarding(flags[row].value, paths[column]);
            EXPECT_EQ(next.value_or(QString()), expected[row][column])
                << flags[row].name << " at " << paths[column].toStdString();
        }
    }
}

TEST(ShellTabs, IndexFromPathAndTapsGoToTheTabs)
{
    // The index goes by the start of the path, so "/queue/details" and "/queued" both give 1. A
    // path that starts with no tab's path, such as "/send" or an empty one, gives 0.
    const std::pair<QString, int> cases[] = {
        {QStringLiteral("/home"), 0},          {QStringLiteral("/queue"), 1},
        {QStringLiteral("/queue/details"), 1}, {QStringLiteral("/queued"), 1},
        {QStringLiteral("/settings"), 2},      {QStringLiteral("/send"), 0},
        {QStringLiteral("/receive"), 0},       {QString(), 0},
    };
    // No redirect is given, so paths are taken as asked; the last argument replaces the default
    // start at loading.
    AppRouter router(kPlaces, nullptr, routePaths::home);
    for (const auto &[path, index] : cases)
        EXPECT_EQ(router.tabIndex(path), index) << path.toStdString();
    EXPECT_EQ(router.tabPath(1), routePaths::queue);
    EXPECT_EQ(router.tabPath(3), std::nullopt);

    // A pushed page covers the tab; tapping a tab must clear it as well as change the tab.
    router.push(routePaths::send);
    router.tapTab(1);
    EXPECT_EQ(pathsOf(router), QStringList{routePaths::queue});
    router.tapTab(1);
    EXPECT_EQ(pathsOf(router), QStringList{routePaths::queue}) << "the current tab goes to its path again";
    // A changed key would betray a move even if the path stayed the same.
    const quint64 before = router.current().key;
    router.tapTab(3);
    router.tapTab(-1);
    EXPECT_EQ(router.current().key, before) << "no tab, no move";
    router.tapTab(2);
    EXPECT_EQ(router.currentPath(), routePaths::settings);
    router.tapTab(0);
    EXPECT_EQ(router.currentPath(), routePaths::home);
}

TEST(AppRouter, FindsItsOwnRoutesByExactPath)
{
    // Without a starting path the router begins at loading, which the last check relies on.
    const AppRouter router(kPlaces, nullptr);
    ASSERT_NE(router.findRoute(routePaths::queue), nullptr);
    EXPECT_EQ(router.findRoute(routePaths::queue)->transition, RouteTransition::tab);
    EXPECT_EQ(router.findRoute(QStringLiteral("/queue/")), nullptr) << "paths match exactly";
    EXPECT_EQ(router.findRoute(routePaths::transfer), nullptr) << "a place of the application, not of this router";
    EXPECT_EQ(router.current().route, router.findRoute(routePaths::loading)) << "entries point at the router's own";
}

TEST(AppRouter, MovesQueriesAndUnknownPlaces)
{
    AppRouter router(kPlaces, nullptr);
    EXPECT_EQ(router.currentPath(), routePaths::loading);
    EXPECT_FALSE(router.canPop());
    EXPECT_FALSE(router.pop());

    router.go(QStringLiteral("/"));
    EXPECT_EQ(pathsOf(router), QStringList{routePaths::home}) << "the shell's root leads home";
    // The value is decoded when it is read: %3A becomes a colon and %20 a space.
    router.push(QStringLiteral("/send?target=10.0.0.7%3A54317%20b&x=1"));
    EXPECT_EQ(router.currentPath(), routePaths::send) << "the path leaves the query out";
    EXPECT_EQ(router.current().location.queryValue(QStringLiteral("target")), QStringLiteral("10.0.0.7:54317 b"));
    EXPECT_EQ(router.current().route->path, routePaths::send);
    EXPECT_TRUE(router.canPop());
    router.push(routePaths::receive);
    EXPECT_EQ(pathsOf(router), (QStringList{routePaths::home, routePaths::send, routePaths::receive}));
    EXPECT_TRUE(router.pop());
    EXPECT_EQ(router.currentPath(), routePaths::send);

    // The same path without the query is another location, so the earlier target must not survive.
    router.go(routePaths::send);
    EXPECT_FALSE(router.current().location.queryValue(QStringLiteral("target")).has_value());
    EXPECT_EQ(pathsOf(router), QStringList{routePaths::send}) << "go replaces the whole stack";

    // An unknown place is still entered, with an error text and a null route, so whoever reads the
    // current route must check it first.
    router.go(QStringLiteral("/nowhere"));
    EXPECT_EQ(router.current().route, nullptr);
    EXPECT_FALSE(router.current().error.isEmpty());
}

TEST(AppRouter, GoingWhereTheBottomPageAlreadyIsKeepsThatPage)
{
    AppRouter router(kPlaces, nullptr, routePaths::home);
    // Counts the changed signals, to show that a go to the place already shown is silent.
    QSignalSpy changes(&router, &AppRouter::changed);
    const quint64 home = router.current().key;
    router.tapTab(0);
    router.go(routePaths::home);
    EXPECT_EQ(router.current().key, home) << "the current tab tapped again";
    EXPECT_EQ(changes.count(), 0) << "nothing moved, nothing to show again";

    // The stack is home with receive on top; going home removes receive and keeps the old home
    // page with its key.
    router.push(routePaths::receive);
    router.go(routePaths::home);
    EXPECT_EQ(pathsOf(router), QStringList{routePaths::home});
    EXPECT_EQ(router.current().key, home) << "the page below a pushed one is kept";

    // The pushed page already shows this location, but the bottom one is home, so the go still
    // leaves a stack of a single entry.
    router.push(QStringLiteral("/send?target=a"));
    router.go(QStringLiteral("/send?target=a"));
    EXPECT_EQ(pathsOf(router), QStringList{routePaths::send}) << "another location replaces the stack";
    const quint64 send = router.current().key;
    router.go(QStringLiteral("/send?target=b"));
    EXPECT_NE(router.current().key, send) << "another query is another location";
}

TEST(AppRouter, EndlessRedirectsStopAtTheLimit)
{
    int calls = 0;
    // The start at loading leads to "/a", and from there "/b" and "/a" follow each other without
    // end. The constructor itself follows the redirects, as the error is there right after it.
    AppRouter router(kPlaces, [&](const QString &path) -> std::optional<QString> {
        ++calls;
        return path == QStringLiteral("/a") ? QStringLiteral("/b") : QStringLiteral("/a");
    });
    EXPECT_EQ(router.current().route, nullptr);
    EXPECT_TRUE(router.current().error.contains(QStringLiteral("redirect")));
    // The limit counts redirects that are followed; the extra call is the one whose answer goes
    // beyond it. With a limit of 2 there would be three calls.
    EXPECT_EQ(calls, AppRouter::kRedirectLimit + 1);
}

namespace {

// The router as the application makes it, over a real settings file.
struct RouterFixture : ::testing::Test
{
    QTemporaryDir folder;
    // Built from the folder's path, so it has to be declared after the folder.
    QString file = folder.filePath(QStringLiteral("settings.json"));
    BroadcastStream<TransferRequest> incoming;
    // Made by start and not by the fixture, so a test can first write the settings file or add
    // overrides.
    std::unique_ptr<ProviderContainer> container;

    // The overrides passed in are joined by the fixture's own for the store, the incoming
    // transfers and the routes.
    void start(std::vector<ProviderOverride> extra = {})
    {
        extra.push_back(settingsStoreProvider.overrideWith(
            [file = file](const Ref &) { return std::make_shared<SettingsStore>(file); }));
        // The automatic navigations read the transfer service's stream; these tests need none of it.
        extra.push_back(incomingTransferProvider.overrideWith([this](const Ref &) { return incoming.stream(); }));
        extra.push_back(routesProvider.overrideWithValue(kPlaces));
        container = std::make_unique<ProviderContainer>(std::move(extra));
    }
    void TearDown() override
    {
        // Empty when a test never called start or has already disposed and reset the container
        // itself.
        if (container)
            runTask(container->dispose());
    }
    std::shared_ptr<AppRouter> router() { return container->read(routerProvider); }
    // Spins up to 100 times for 10 ms, about a second, and reports whether the path was reached,
    // so a redirect that never comes fails the test instead of hanging it.
    bool waitForPath(const QString &path)
    {
        for (int turn = 0; turn < 100 && router()->currentPath() != path; ++turn)
            spin(10ms);
        return router()->currentPath() == path;
    }
};

} // namespace

TEST_F(RouterFixture, FreshStoreShowsLoadingThenOnboardingAndKeepsTheUserThere)
{
    start();
    EXPECT_EQ(router()->currentPath(), routePaths::loading) << "the flag has not loaded in the first turn";
    ASSERT_TRUE(waitForPath(routePaths::onboarding));
    // With the flag not complete, a move elsewhere is sent straight back to onboarding.
    router()->go(routePaths::send);
    EXPECT_EQ(router()->currentPath(), routePaths::onboarding);

    // The setter stores the flag and has the provider load it again; the router must then leave
    // onboarding without being asked to.
    const OnboardingCompleteSetter setComplete = container->read(onboardingCompleteSetterProvider);
    runTask(setComplete(true));
    ASSERT_TRUE(waitForPath(routePaths::home)) << "the reload re-runs the redirect";
    router()->go(routePaths::onboarding);
    EXPECT_EQ(router()->currentPath(), routePaths::home);
    router()->go(routePaths::loading);
    EXPECT_EQ(router()->currentPath(), routePaths::home);
    router()->go(routePaths::send);
    EXPECT_EQ(router()->currentPath(), routePaths::send);

    // The container is disposed before a second store opens the file, so the value read comes from
    // disk and not from the first store's memory.
    runTask(container->dispose());
    SettingsStore reread(file);
    EXPECT_EQ(reread.getBool(kOnboardingCompleteKey), true);
    // TearDown would otherwise dispose the same container a second time.
    container.reset();
}

TEST_F(RouterFixture, StoredCompleteFlagStartsHome)
{
    // The file has to be there before start. Its key is written out in full, so a change of the
    // stored key makes this test fail, as the flag would no longer be found.
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(R"({"tembrel.onboarding.complete":true})");
    out.close();
    start();
    EXPECT_EQ(router()->currentPath(), routePaths::loading);
    EXPECT_TRUE(waitForPath(routePaths::home));
}

TEST_F(RouterFixture, UnreadableFlagCountsAsNotComplete)
{
    // Waiting one turn before throwing makes the flag pass through loading first, as a real read
    // does. The Ref is taken by value because a coroutine may go on after the caller's arguments
    // are gone.
    start({onboardingCompleteProvider.overrideWith([](Ref) -> QCoro::Task<bool> {
        co_await nextTurn();
        throw std::runtime_error("settings file unreadable");
    })});
    EXPECT_TRUE(waitForPath(routePaths::onboarding));
}
