/*
 * Tests the home view model without a page: its texts, peer list, rescan, theme and navigation,
 * and the pure rules behind the diagnostics. Snapshots enter through the fixture's `states` stream
 * and are read back from the view model's properties and the list's roles, with signal spies
 * showing how much a change disturbed. Tests that need other providers build a container of their
 * own and must dispose of it themselves. The rules at the end take the current time as an
 * argument, so their ages can be compared exactly.
 */
#include "core/i18n/locale_settings.h"
#include "core/services/discovery/records/device_type.h"
#include "core/services/discovery/records/ipv4_subnet.h"
#include "core/services/discovery/settings/local_device_info_notifier.h"
#include "core/services/discovery/settings/trusted_devices_notifier.h"
#include "core/services/preferences/display_preferences.h"
#include "features/home/home_rules.h"
#include "features/home/home_view_model.h"
#include "i18n/translations.h"
#include "tests/app/home/home_fixture.h"

#include <QSignalSpy>

#include <stdexcept>

namespace tembrel {
namespace {

// Qt roles of the peer list's values.
constexpr int kName = HomePeerList::kFirstValueRole + HomePeerList::kRoles.index("name");
// Looked up by name at compile time, so the tests follow the list if its roles are reordered.
constexpr int kDeviceKind = HomePeerList::kFirstValueRole + HomePeerList::kRoles.index("deviceType");
constexpr int kTrusted = HomePeerList::kFirstValueRole + HomePeerList::kRoles.index("trusted");
constexpr int kImageData = HomePeerList::kFirstValueRole + HomePeerList::kRoles.index("imageData");

using namespace std::chrono_literals;
using test::peerOf;

const Translations &texts()
{
    return LocaleSettings::instance().providerTable();
}

// Only the flag differs between the cases; it decides between the idle and the active badge.
HttpScanStatus scanning(bool running)
{
    return {Timestamp::now(), 12, running};
}

struct HomeViewModelTest : test::HomeFixture
{
    std::unique_ptr<HomeViewModel> viewModel;

    void SetUp() override
    {
        // This alias goes into the settings file, where the fallback test below reads it again
        // through a second store.
        test::runTask(settings->setString(QStringLiteral("tembrel.device.alias"), QStringLiteral("Ana")));
        makeContainer();
        // The hold is the time a rescan stays busy. 200 ms is long enough for two calls in a row
        // to fall inside it and short enough to wait for.
        viewModel = std::make_unique<HomeViewModel>(context(), HomeViewModel::Options{.rescanHold = 200ms});
    }
    void TearDown() override
    {
        // The view model uses the container, which the base disposes next.
        viewModel.reset();
        HomeFixture::TearDown();
    }

    // Publishes a snapshot and waits until the list shows its peers.
    void publish(DiscoveryState state)
    {
        const qsizetype count = state.devices.size();
        states.add(std::move(state));
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewModel->peers()->rowCount() == count; }, 2000));
        // The wait above ends at once when the number of peers stays the same, as in the first
        // three cases of the status table, which have two each. This pause lets the new snapshot
        // arrive in that case too.
        QTest::qWait(10);
    }

    // Reads one value the way a view does, through the model's index and role.
    QVariant role(int row, int role) const { return viewModel->peers()->data(viewModel->peers()->index(row), role); }
};

TEST_F(HomeViewModelTest, StatusHeroAndBadgeFollowTheDiscoveryState)
{
    const QList<DiscoveredDevice> two{
        peerOf(QStringLiteral("fp-a"), QStringLiteral("Alba"), QStringLiteral("192.168.1.30")),
        peerOf(QStringLiteral("fp-b"), QStringLiteral("Bruno"), QStringLiteral("192.168.1.31"))};
    // No state yet: everything says "starting", and the badge is active.
    EXPECT_EQ(viewModel->statusText(), texts().home.scanning_starting);
    EXPECT_EQ(viewModel->heroSubtitle(), texts().home.scanning_starting);
    EXPECT_EQ(viewModel->badgeLabel(), texts().home.scanning_state_active);
    EXPECT_EQ(viewModel->peerCount(), 0);

    struct Case
    {
        const char *name;
        DiscoveryState state;
        QString status;
        QString hero;
        QString badge;
    };
    const QString error = QStringLiteral("Failed to bind multicast sockets: address in use");
    // The expected rules are as follows. The status line shows an error first, then the number of
    // peers, then the starting text. The hero text ignores the error. The badge is idle only when
    // a scan status is present and not running, so a missing status counts as active.
    const std::vector<Case> cases{
        {"error with peers",
         {two, std::nullopt, error, std::nullopt},
         texts().home.discovery_error(error),
         texts().home.active_nodes(2),
         texts().home.scanning_state_active},
        {"peers, scan idle",
         {two, QStringLiteral("192.168.1.20"), std::nullopt, scanning(false)},
         texts().home.active_nodes(2),
         texts().home.active_nodes(2),
         texts().home.scanning_state_idle},
        {"peers, scan running",
         {two, QStringLiteral("192.168.1.20"), std::nullopt, scanning(true)},
         texts().home.active_nodes(2),
         texts().home.active_nodes(2),
         texts().home.scanning_state_active},
        {"no peers, scan idle",
         {{}, QStringLiteral("192.168.1.20"), std::nullopt, scanning(false)},
         texts().home.scanning_starting,
         texts().home.scanning_starting,
         texts().home.scanning_state_idle},
        {"no peers, no scan status",
         {{}, QStringLiteral("192.168.1.20"), std::nullopt, std::nullopt},
         texts().home.scanning_starting,
         texts().home.scanning_starting,
         texts().home.scanning_state_active},
    };
    // The cases share one view model, so each one also checks that nothing is left over from the
    // one before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        publish(c.state);
        EXPECT_EQ(viewModel->statusText(), c.status);
        EXPECT_EQ(viewModel->heroSubtitle(), c.hero);
        EXPECT_EQ(viewModel->badgeLabel(), c.badge);
        EXPECT_EQ(viewModel->peerCount(), c.state.devices.size());
    }
}

TEST_F(HomeViewModelTest, AliasIsTheFallbackUntilTheIdentityLoads)
{
    // A store read from its file anew, as after a start: the identity is not there at once.
    auto reopened = std::make_shared<SettingsStore>(settingsPath);
    // A container of its own is needed because the fixture's one already uses the store that was
    // written in `SetUp`.
    ProviderContainer fresh({settingsStoreProvider.overrideWithValue(reopened),
                             discoveryStateProvider.overrideWith([this](const Ref &) { return states.stream(); }),
                             peerAvatarsProvider.overrideWith([this](const Ref &) {
                                 return std::static_pointer_cast<PeerAvatarsNotifier>(avatars);
                             })});
    HomeViewModel early(context(&fresh));
    EXPECT_EQ(early.alias(), QStringLiteral("Tembrel")) << "the identity loads in a later turn";
    // Attached before the event loop turns, so the change cannot slip past. `wait` then runs the
    // loop until the signal arrives.
    QSignalSpy changed(&early, &HomeViewModel::aliasChanged);
    ASSERT_TRUE(changed.wait(2000));
    EXPECT_EQ(early.alias(), QStringLiteral("Ana"));
    // After the identity has loaded, a new alias has to show as soon as the task that sets it is
    // done.
    test::runTask(fresh.notifier(localDeviceInfoProvider)->setAlias(QStringLiteral("Ana 2")));
    EXPECT_EQ(early.alias(), QStringLiteral("Ana 2"));
    test::runTask(fresh.dispose());
}

TEST_F(HomeViewModelTest, CardRolesFollowTheShownPeer)
{
    ShownPeer peer;
    // The slash, the non-ASCII letter and the space all need escaping in a query, which the send
    // target below relies on.
    peer.key = QStringLiteral("fp/ü x");
    peer.fingerprint = peer.key;
    peer.name = QStringLiteral("Bea");
    peer.subtitle = QString();
    peer.kind = DeviceType::Mobile;
    peer.trusted = true;
    peer.emoji = QStringLiteral("🦊");
    peer.colorTag = QStringLiteral("10B981");
    // Row values are stored from index 0 while their roles start at `kFirstValueRole`, so the
    // difference is the position in the row.
    const auto value = [](const KeyedRow &row, int role) { return row.values[role - HomePeerList::kFirstValueRole]; };

    const KeyedRow bare = HomePeerList::rowOf(peer);
    EXPECT_EQ(bare.id, peer.key);
    EXPECT_EQ(value(bare, kName).toString(), QStringLiteral("Bea"));
    EXPECT_EQ(value(bare, kDeviceKind).toInt(), int(DeviceType::Mobile));
    EXPECT_TRUE(value(bare, kTrusted).toBool());
    // An empty avatar must become an invalid variant and not an empty byte array, so the card can
    // tell that there is no picture.
    EXPECT_FALSE(value(bare, kImageData).isValid()) << "no picture: the emoji or the icon shows";
    // The "ü" becomes two escapes because it is two bytes in UTF-8: %C3 and %BC.
    EXPECT_EQ(HomePeerList::sendTargetOf(peer.key), QStringLiteral("/send?target=fp%2F%C3%BC%20x"));

    // The explicit length makes the array exactly these four bytes.
    peer.avatar = QByteArray("\x89PNG", 4);
    EXPECT_EQ(value(HomePeerList::rowOf(peer), kImageData).toByteArray(), peer.avatar);
}

TEST_F(HomeViewModelTest, OneAvatarOrTrustChangeTouchesOneRowOnly)
{
    publish({{peerOf(QStringLiteral("fp-a"), QStringLiteral("Alba"), QStringLiteral("192.168.1.30")),
              peerOf(QStringLiteral("fp-b"), QStringLiteral("Bruno"), QStringLiteral("192.168.1.31")),
              peerOf(QStringLiteral("fp-c"), QStringLiteral("Carla"), QStringLiteral("192.168.1.32"))},
             QStringLiteral("192.168.1.20"),
             std::nullopt,
             scanning(false)});
    HomePeerList *list = viewModel->peers();
    // The spies are attached after the first snapshot, so its row insertions are not counted.
    QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(list, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(list, &QAbstractItemModel::rowsMoved);

    const QByteArray picture("\x89PNG\r\n\x1a\n", 8);
    avatars->set({{QStringLiteral("fp-b"), picture}});
    // Checked without turning the event loop: the new avatar has to reach the list within the
    // `set` call.
    ASSERT_EQ(changed.size(), 1);
    // The signal's arguments are the first index, the last index and the changed roles. Both
    // indexes being row 1 means that Bruno's row alone was touched.
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>{kImageData});
    EXPECT_EQ(role(1, kImageData).toByteArray(), picture);

    test::runTask(container->notifier(trustedDevicesProvider)
                      ->trust(QStringLiteral("Carla"), QStringLiteral("Linux"), QStringLiteral("desktop"),
                              QStringLiteral("fp-c")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return role(2, kTrusted).toBool(); }, 2000));
    // One signal from the avatar and one from the trust. A third would mean that a change also
    // touched another row or was reported twice.
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[1][0].toModelIndex().row(), 2);
    EXPECT_EQ(changed[1][2].value<QList<int>>(), QList<int>{kTrusted});
    // A reset, or a removal followed by an insertion, would make a view rebuild its cards, so a
    // value change must cause none of these.
    EXPECT_EQ(reset.size() + inserted.size() + removed.size() + moved.size(), 0);
}

TEST_F(HomeViewModelTest, TwoPressesInsideTheHoldStartOneRescan)
{
    // The service on the fake transport, started, so a rescan reaches the transport as a forced refresh.
    const auto service = container->read(discoveryServiceProvider);
    test::runTask(service->start(test::runTask(container->whenReady(localDeviceInfoProvider))));
    // Starting the service may already have asked for refreshes, so the count begins from here.
    transport->refreshes.clear();
    QSignalSpy busy(viewModel.get(), &HomeViewModel::rescanBusyChanged);

    // The first call starts the rescan and sets busy; the second falls inside the 200 ms hold and
    // must do nothing.
    viewModel->rescan();
    viewModel->rescan();
    EXPECT_TRUE(viewModel->rescanBusy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewModel->rescanBusy(); }, 2000));
    // Only forced refreshes are recorded as true, so ordinary ones do not disturb the count.
    EXPECT_EQ(std::count(transport->refreshes.begin(), transport->refreshes.end(), true), 1);
    // One change to busy and one back; the ignored press must not signal.
    EXPECT_EQ(busy.size(), 2);

    viewModel->rescan(); // after the hold, a press starts another
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::count(transport->refreshes.begin(), transport->refreshes.end(), true) == 2; }, 2000));
}

TEST_F(HomeViewModelTest, AThrowingRescanClearsBusyAtOnce)
{
    // Replaces the rescan function with one that throws, so no discovery service is involved in
    // the failure.
    ProviderContainer failing({settingsStoreProvider.overrideWithValue(settings),
                               discoveryStateProvider.overrideWith([this](const Ref &) { return states.stream(); }),
                               peerAvatarsProvider.overrideWith([this](const Ref &) {
                                   return std::static_pointer_cast<PeerAvatarsNotifier>(avatars);
                               }),
                               discoveryRescanProvider.overrideWithValue(
                                   std::function<void()>([] { throw std::runtime_error("transport closed"); }))});
    HomeViewModel home(context(&failing));
    QSignalSpy busy(&home, &HomeViewModel::rescanBusyChanged);
    // The output is captured around the call alone, so the log line must be written before
    // `rescan` returns.
    testing::internal::CaptureStdout();
    home.rescan();
    const std::string console = testing::internal::GetCapturedStdout();
    // No event loop has run since the call, so busy was cleared by the failure itself and not by
    // the end of the hold.
    EXPECT_FALSE(home.rescanBusy());
    EXPECT_EQ(busy.size(), 2) << "busy, then cleared in the same call";
    EXPECT_NE(console.find("[Tembrel/home] rescan failed: transport closed"), std::string::npos) << console;
    test::runTask(failing.dispose());
}

TEST_F(HomeViewModelTest, ThemeActionDecidesByTheStoredMode)
{
    const auto theme = container->notifier(themeModeProvider);
    // Nothing has stored a theme in these settings, so the mode must start as system; the steps
    // below depend on it.
    ASSERT_EQ(theme->state(), ThemeMode::system);
    viewModel->toggleTheme();
    EXPECT_EQ(theme->state(), ThemeMode::dark) << "system, even on a dark desktop, stores dark";
    // Dark turns to light, and light or system turns to dark. Once pressed, the action does not
    // lead back to system.
    viewModel->toggleTheme();
    EXPECT_EQ(theme->state(), ThemeMode::light);
    viewModel->toggleTheme();
    EXPECT_EQ(theme->state(), ThemeMode::dark);
}

TEST_F(HomeViewModelTest, MovesPushTheSendScreenAndGoToSettings)
{
    // An unescaped "&" would end the value and start another parameter, cutting the key to "a b".
    // The space, slash and "ü" are escaped as well.
    const QString key = QStringLiteral("a b&c/ü");
    viewModel->openPeer(key);
    ASSERT_EQ(router->stack().size(), 2);
    EXPECT_EQ(router->current().location.text(), QStringLiteral("/send?target=a%20b%26c%2F%C3%BC"));
    EXPECT_EQ(router->current().location.queryValue(QStringLiteral("target")), key) << "the router decodes the key";
    // Back to home first, so that a size of 2 after `openSend` again means one pushed page.
    router->pop();
    viewModel->openSend();
    EXPECT_EQ(router->current().location.text(), QStringLiteral("/send"));
    EXPECT_EQ(router->stack().size(), 2);
    viewModel->openSettings();
    EXPECT_EQ(router->currentPath(), QStringLiteral("/settings"));
    EXPECT_EQ(router->stack().size(), 1) << "the settings replace the location";
}

TEST(HomeRules, SameSubnetPrefillAndDiagnostics)
{
    // The first three octets decide: 192.168.4 matches, 192.168.5 does not.
    EXPECT_TRUE(Ipv4::sameSlash24(QStringLiteral("192.168.4.20"), QStringLiteral("192.168.4.7")));
    EXPECT_FALSE(Ipv4::sameSlash24(QStringLiteral("192.168.4.20"), QStringLiteral("192.168.5.20")));
    // Text with three or five parts is not an IPv4 address and is refused even when both sides are
    // equal.
    EXPECT_FALSE(Ipv4::sameSlash24(QStringLiteral("192.168.4"), QStringLiteral("192.168.4")));
    EXPECT_FALSE(Ipv4::sameSlash24(QStringLiteral("192.168.4.1.2"), QStringLiteral("192.168.4.1.2")));
    // The prefill is the local address without its last octet but with the dot, so the user has
    // one number left to type. Without a local address a fixed prefix is used.
    EXPECT_EQ(HomeRules::addPeerPrefill(QStringLiteral("192.168.4.20")), QStringLiteral("192.168.4."));
    EXPECT_EQ(HomeRules::addPeerPrefill(std::nullopt), QStringLiteral("192.168.1."));

    // One fixed time serves both as the argument and as the base of the ages, so 45 s stays 45 s
    // however long the test runs.
    const QDateTime now = QDateTime::currentDateTime();
    DiscoveredDevice peer = peerOf(QStringLiteral("fp-a"), QStringLiteral("Alba"), QStringLiteral("10.0.5.7"));
    peer.protocol = QStringLiteral("https");
    peer.port = 54318;
    peer.lastSeen = Timestamp::fromDateTime(now.addSecs(-45));

    // No local address and no scan status.
    const QList<HomeRules::DiagnosticRow> bare =
        HomeRules::diagnostics(peer, DiscoveryState{{peer}, std::nullopt, std::nullopt, std::nullopt}, now, texts());
    ASSERT_EQ(bare.size(), 8);
    const QStringList values = [&] {
        QStringList v;
        for (const auto &row : bare)
            v << row.value;
        return v;
    }();
    // Without a local address the first row shows a dash and the same-network row is unknown. With
    // no reachability time recorded that row is unknown too. A missing scan status reads as never
    // scanned and idle, unlike the badge, which shows active in that case.
    EXPECT_EQ(values, (QStringList{QStringLiteral("—"), QStringLiteral("10.0.5.7:54318"), QStringLiteral("HTTPS"),
                                   texts().home.diagnostic_unknown, texts().home.diagnostic_unknown,
                                   texts().common.time_seconds_ago(45), texts().common.time_never,
                                   texts().home.scanning_state_idle}));
    EXPECT_EQ(bare[0].label, texts().home.diagnostic_local_ip);
    EXPECT_EQ(bare[7].label, texts().home.diagnostic_scan_status);

    peer.lastReachable = Timestamp::now();
    const DiscoveryState full{{peer},
                              QStringLiteral("10.0.1.2"),
                              std::nullopt,
                              HttpScanStatus{Timestamp::fromDateTime(now.addSecs(-120)), 254, true}};
    const QList<HomeRules::DiagnosticRow> rows = HomeRules::diagnostics(peer, full, now, texts());
    EXPECT_EQ(rows[0].value, QStringLiteral("10.0.1.2"));
    EXPECT_EQ(rows[3].value, texts().common.no);
    EXPECT_EQ(rows[4].value, texts().home.diagnostic_reachable);
    // The scan time lies 120 s before `now`, which is shown as 2 minutes.
    EXPECT_EQ(rows[6].value, texts().common.time_minutes_ago(2));
    EXPECT_EQ(rows[7].value, texts().home.scanning_state_active);
    // Both times are now set, and the later one decides. The extra second puts the failure after
    // the success even if the clock gives the same value twice.
    peer.lastUnreachable = Timestamp::now() + 1s;
    peer.ip = QStringLiteral("10.0.1.9");
    const QList<HomeRules::DiagnosticRow> later = HomeRules::diagnostics(peer, full, now, texts());
    EXPECT_EQ(later[3].value, texts().common.yes);
    EXPECT_EQ(later[4].value, texts().home.diagnostic_unreachable);
}

} // namespace
} // namespace tembrel
