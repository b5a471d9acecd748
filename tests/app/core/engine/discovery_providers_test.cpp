/*
 * Checks how the discovery providers carry announcements from the network into the device list,
 * the trusted devices and the peer directory. The fixture builds a container over a fake
 * transport, pictures set by hand and settings it can write first. A test reads the discovery
 * service, waits until it has started, delivers announcements through the transport and lets the
 * event loop run before it looks at provider state. The last test needs no service: it hands
 * devices straight to the directory to check how each field is chosen.
 */
#include "core/engine/discovery_providers.h"
#include "core/engine/transfer_service_providers.h"
#include "core/services/discovery/records/device_type.h"
#include "core/services/discovery/settings/local_device_info_notifier.h"
#include "core/services/discovery/settings/trusted_devices_notifier.h"
#include "core/utils/store_providers.h"
#include "platform/providers/provider_container.h"
#include "tests/app/core/engine/fake_discovery.h"
#include "tests/support/holder_fixture.h"

#include <QTest>

namespace tembrel {
namespace {

using namespace std::chrono_literals;

// Only the fingerprint and the alias vary, so two calls with the same arguments give the same
// announcement. The directory test depends on that when it repeats a peer and expects nothing to
// be published.
AnnounceMessage announceOf(const QString &fingerprint, const QString &alias)
{
    AnnounceMessage message;
    message.alias = alias;
    message.deviceType = TemDeviceType::desktop;
    message.fingerprint = fingerprint;
    message.port = 54317;
    message.protocol = QStringLiteral("http");
    message.version = QStringLiteral("1.0");
    return message;
}

// Pictures as a test sets them; nothing is fetched.
class SetAvatars : public PeerAvatarsNotifier
{
public:
    // Replaces the whole map through setState, so a test changes pictures by the notifier's own
    // state path. A fingerprint left out of the new map has no picture afterwards.
    void set(QHash<QString, QByteArray> images) { setState(std::move(images)); }
};

// The providers over a real settings file, the fake transport and HTTP that finds nobody.
struct DiscoveryProviders : test::HolderFixture
{
    // Shared with the container's overrides: the test delivers and inspects on the same object the
    // discovery service works with.
    std::shared_ptr<test::FakeTransport> transport = std::make_shared<test::FakeTransport>();
    std::shared_ptr<SetAvatars> avatars = std::make_shared<SetAvatars>();
    std::unique_ptr<ProviderContainer> container;

    void SetUp() override
    {
        // The alias has to be stored before the container is built, because the first start must
        // already announce "Ana" rather than pick it up as a later change.
        test::runTask(settings->setString(QStringLiteral("tembrel.device.alias"), QStringLiteral("Ana")));
        std::vector<ProviderOverride> overrides{
            settingsStoreProvider.overrideWithValue(settings),
            secretStoreProvider.overrideWithValue(std::static_pointer_cast<SecretStore>(secrets)),
            // Discovery creates the transfer service: its server listens on a free port of its own, on loopback.
            transferServerPortProvider.overrideWithValue(quint16(0)),
            transferServerAddressProvider.overrideWithValue(QHostAddress(QHostAddress::LocalHost)),
            transferReceiveDirProvider.overrideWithValue(folder.filePath(QStringLiteral("received"))),
            peerAvatarsProvider.overrideWith(
                [this](const Ref &) { return std::static_pointer_cast<PeerAvatarsNotifier>(avatars); })};
        for (ProviderOverride &fake : test::fakeDiscovery(transport))
            overrides.push_back(std::move(fake));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
    }

    void TearDown() override
    {
        // The container goes first and its disposal is waited for, since its providers still work
        // with the settings and the folder that the base fixture holds.
        test::runTask(container->dispose());
        HolderFixture::TearDown();
    }
};

TEST_F(DiscoveryProviders, ServiceStartsWithTheLoadedIdentityAndFollowsItsChanges)
{
    // The list can be read before the service has started and is then simply empty.
    EXPECT_TRUE(container->read(discoveredDevicesProvider).isEmpty());
    const auto service = container->read(discoveryServiceProvider);
    // Starting is asynchronous, so the event loop must run here. A failed wait ends the test,
    // because the lines below use what the start leaves in the transport.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->isStarted(); }, 3000));
    ASSERT_TRUE(transport->current);
    EXPECT_EQ(transport->current->alias, QStringLiteral("Ana"));
    EXPECT_EQ(transport->starts, 1);

    // A changed alias must reach the running transport without a restart: the announced alias
    // becomes "Ana 2", one burst goes out and the start count stays at 1.
    test::runTask(container->notifier(localDeviceInfoProvider)->setAlias(QStringLiteral("Ana 2")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return transport->current->alias == QStringLiteral("Ana 2"); }, 2000));
    EXPECT_EQ(transport->bursts.size(), 1u) << "the new alias is announced at once";
    EXPECT_EQ(transport->starts, 1);

    transport->deliver(announceOf(QStringLiteral("fp-b"), QStringLiteral("Bea")), QStringLiteral("192.168.1.30"));
    // Delivery does not promise an updated list on return, so the test waits for one entry before
    // it calls front().
    ASSERT_TRUE(QTest::qWaitFor([&] { return container->read(discoveredDevicesProvider).size() == 1; }, 2000));
    EXPECT_EQ(container->read(discoveredDevicesProvider).front().alias, QStringLiteral("Bea"));

    // The provider's value is itself a function; the second pair of parentheses runs the rescan.
    container->read(discoveryRescanProvider)();
    // Only the last refresh is checked for a true flag, so earlier refreshes with a false one do
    // no harm. The check for an empty list comes first because back() needs an element.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !transport->refreshes.empty() && transport->refreshes.back(); }, 2000));
}

TEST_F(DiscoveryProviders, TrustedPeersTakeTheirAnnouncedAliasAndNobodyIsAdded)
{
    const auto trusted = container->notifier(trustedDevicesProvider);
    // Trusted under "Old name" before the service starts, so the later "Bea" can only have come
    // from the announcement.
    test::runTask(
        trusted->trust(QStringLiteral("Old name"), std::nullopt, QStringLiteral("desktop"), QStringLiteral("fp-b")));
    const auto service = container->read(discoveryServiceProvider);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->isStarted(); }, 3000));

    transport->deliver(announceOf(QStringLiteral("fp-b"), QStringLiteral("Bea")), QStringLiteral("192.168.1.30"));
    transport->deliver(announceOf(QStringLiteral("fp-c"), QStringLiteral("Cid")), QStringLiteral("192.168.1.31"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !trusted->state().isEmpty() && trusted->state().front().alias == QStringLiteral("Bea"); }, 2000));
    // That something does not happen cannot be waited for. This pause gives the announcement of
    // fp-c time to be added wrongly before the size is checked.
    test::spin(50ms);
    EXPECT_EQ(trusted->state().size(), 1);
    EXPECT_FALSE(trusted->isTrusted(QStringLiteral("fp-c")));
}

TEST_F(DiscoveryProviders, DirectoryPublishesOnlyWhatAScreenWouldShowDifferently)
{
    const auto service = container->read(discoveryServiceProvider);
    const auto directory = container->notifier(peerDirectoryProvider);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->isStarted(); }, 3000));
    // Holds one whole list per publication, so its size counts publications and not peers. The
    // listener is not called for the state present when it is added, or the counts below would be
    // one higher.
    std::vector<QList<ShownPeer>> published;
    const Subscription watch =
        directory->addListener([&](const QList<ShownPeer> &peers) { published.push_back(peers); });

    // Two peers appear, then announce ten times each: being heard again publishes nothing.
    transport->deliver(announceOf(QStringLiteral("fp-b"), QStringLiteral("Bea")), QStringLiteral("192.168.1.30"));
    // Waiting for the first peer before delivering the second keeps the two changes apart; a
    // single publication with both would break the expected count of 2.
    ASSERT_TRUE(QTest::qWaitFor([&] { return directory->state().size() == 1; }, 2000));
    transport->deliver(announceOf(QStringLiteral("fp-c"), QStringLiteral("Cid")), QStringLiteral("192.168.1.31"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return directory->state().size() == 2; }, 2000));
    ASSERT_EQ(published.size(), 2u);
    for (int round = 0; round < 10; ++round) {
        transport->deliver(announceOf(QStringLiteral("fp-b"), QStringLiteral("Bea")), QStringLiteral("192.168.1.30"));
        transport->deliver(announceOf(QStringLiteral("fp-c"), QStringLiteral("Cid")), QStringLiteral("192.168.1.31"));
        // Lets time pass between rounds, so the time a peer was last heard moves on measurably
        // while the published list stays as it is.
        test::spin(5ms);
    }
    test::spin(50ms);
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published.back().front().name, QStringLiteral("Bea"));
    // Copied out of the published entry, which keeps the time of its last publication. The
    // device() lookup below gives the current entry, whose time must be later after the ten
    // rounds.
    const Timestamp listed = directory->find(QStringLiteral("fp-b"))->lastSeen;
    ASSERT_TRUE(directory->device(QStringLiteral("fp-b")));
    EXPECT_GT(directory->device(QStringLiteral("fp-b"))->lastSeen, listed) << "the entry itself is current";

    // A new alias, a trust and a picture are each published once.
    transport->deliver(announceOf(QStringLiteral("fp-b"), QStringLiteral("Bea (sala)")),
                       QStringLiteral("192.168.1.30"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return published.size() == 3; }, 2000));
    EXPECT_EQ(directory->find(QStringLiteral("fp-b"))->name, QStringLiteral("Bea (sala)"));
    test::runTask(container->notifier(trustedDevicesProvider)
                      ->trust(QStringLiteral("Cid"), std::nullopt, QStringLiteral("desktop"), QStringLiteral("fp-c")));
    // No wait is needed: by the time the trust task has ended, the directory has already published
    // the change. The same holds for the pictures below, which are published within set().
    ASSERT_EQ(published.size(), 4u);
    EXPECT_TRUE(directory->find(QStringLiteral("fp-c"))->trusted);
    avatars->set({{QStringLiteral("fp-c"), QByteArray("\x89PNG", 4)}});
    ASSERT_EQ(published.size(), 5u);
    EXPECT_EQ(directory->find(QStringLiteral("fp-c"))->avatar, QByteArray("\x89PNG", 4));
    // A new map with equal bytes, so the directory has to compare content; comparing identity
    // would publish a sixth list.
    avatars->set({{QStringLiteral("fp-c"), QByteArray("\x89PNG", 4)}});
    EXPECT_EQ(published.size(), 5u) << "the same picture again shows nothing new";
}

TEST_F(DiscoveryProviders, DirectoryShowsEveryPeerOneWay)
{
    const auto directory = container->notifier(peerDirectoryProvider);
    // The picture under the empty fingerprint is a trap: a device without a fingerprint would pick
    // it up if the directory looked it up without checking.
    avatars->set({{QStringLiteral("fp-b"), QByteArray("\x89PNG", 4)}, {QString(), QByteArray("\x89PNG", 4)}});
    test::runTask(container->notifier(trustedDevicesProvider)
                      ->trust(QStringLiteral("Bea"), std::nullopt, QStringLiteral("desktop"), QStringLiteral("fp-b")));

    // Has nothing but an address, so key, name and subtitle must all fall back to 192.168.1.40.
    DiscoveredDevice bare;
    bare.ip = QStringLiteral("192.168.1.40");
    DiscoveredDevice emptyModel;
    emptyModel.alias = QStringLiteral("Bea");
    emptyModel.fingerprint = QStringLiteral("fp-b");
    // Sets the model to an empty text, which differs from leaving it unset as in the first device:
    // the subtitle stays empty and does not fall back to the address.
    emptyModel.deviceModel = QString();
    emptyModel.ip = QStringLiteral("192.168.1.41");
    emptyModel.emoji = QStringLiteral("🦊");
    emptyModel.colorTag = QStringLiteral("10B981");
    // Has no alias but a model and an address, which shows the order for the name: the model
    // "Pixel 8" wins over 192.168.1.42.
    DiscoveredDevice modelOnly;
    modelOnly.fingerprint = QStringLiteral("fp-c");
    modelOnly.deviceModel = QStringLiteral("Pixel 8");
    modelOnly.ip = QStringLiteral("192.168.1.42");
    // The directory keeps the order given here, which the indexes below rely on.
    directory->show({bare, emptyModel, modelOnly});

    const QList<ShownPeer> &shown = directory->state();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].key, QStringLiteral("192.168.1.40"));
    EXPECT_EQ(shown[0].name, QStringLiteral("192.168.1.40"));
    EXPECT_EQ(shown[0].subtitle, QStringLiteral("192.168.1.40")) << "no model: the address";
    EXPECT_FALSE(shown[0].trusted);
    EXPECT_TRUE(shown[0].avatar.isEmpty()) << "no fingerprint, no picture";
    EXPECT_EQ(shown[1].subtitle, QString()) << "an empty model is still the model";
    EXPECT_TRUE(shown[1].trusted);
    EXPECT_EQ(shown[1].avatar, QByteArray("\x89PNG", 4));
    EXPECT_EQ(shown[1].emoji, QStringLiteral("🦊"));
    EXPECT_EQ(shown[1].colorTag, QStringLiteral("10B981"));
    EXPECT_EQ(shown[2].name, QStringLiteral("Pixel 8"));
    EXPECT_FALSE(shown[2].trusted);

    // One mapping of the peer kinds for home, the send bar, the consent card and the queue.
    const std::vector<std::pair<TemDeviceType, DeviceType::Kind>> kinds{
        {TemDeviceType::mobile, DeviceType::Mobile},  {TemDeviceType::desktop, DeviceType::Laptop},
        {TemDeviceType::web, DeviceType::Desktop},    {TemDeviceType::headless, DeviceType::Desktop},
        {TemDeviceType::server, DeviceType::Desktop}, {TemDeviceType::unknown, DeviceType::Desktop}};
    for (const auto &[kind, icon] : kinds) {
        // Only the type changes from round to round, so a different icon can come from nothing
        // else. For example, web gives Desktop while desktop gives Laptop; the wire name in the
        // message tells which pair failed.
        modelOnly.deviceType = kind;
        directory->show({modelOnly});
        EXPECT_EQ(directory->state().front().kind, icon) << TemDeviceTypeX::toWire(kind).toStdString();
    }
}

} // namespace
} // namespace tembrel
