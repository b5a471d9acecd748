#include "core/engine/discovery_providers.h"
#include "core/engine/transfer_service_providers.h"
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

// The providers over a real settings file, the fake transport and HTTP that finds nobody.
struct DiscoveryProviders : test::HolderFixture
{
    std::shared_ptr<test::FakeTransport> transport = std::make_shared<test::FakeTransport>();
    std::unique_ptr<ProviderContainer> container;

    void SetUp() override
    {
        test::runTask(settings->setString(QStringLiteral("tembrel.device.alias"), QStringLiteral("Ana")));
        std::vector<ProviderOverride> overrides{
            settingsStoreProvider.overrideWithValue(settings),
            secretStoreProvider.overrideWithValue(std::static_pointer_cast<SecretStore>(secrets)),
            // Discovery creates the transfer service: its server listens on a free port of its own, on loopback.
            transferServerPortProvider.overrideWithValue(quint16(0)),
            transferServerAddressProvider.overrideWithValue(QHostAddress(QHostAddress::LocalHost)),
            transferReceiveDirProvider.overrideWithValue(folder.filePath(QStringLiteral("received")))};
        for (ProviderOverride &fake : test::fakeDiscovery(transport))
            overrides.push_back(std::move(fake));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
    }

    void TearDown() override
    {
        test::runTask(container->dispose());
        HolderFixture::TearDown();
    }
};

TEST_F(DiscoveryProviders, ServiceStartsWithTheLoadedIdentityAndFollowsItsChanges)
{
    EXPECT_TRUE(container->read(discoveredDevicesProvider).isEmpty());
    const auto service = container->read(discoveryServiceProvider);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->isStarted(); }, 3000));
    ASSERT_TRUE(transport->current);
    EXPECT_EQ(transport->current->alias, QStringLiteral("Ana"));
    EXPECT_EQ(transport->starts, 1);

    test::runTask(container->notifier(localDeviceInfoProvider)->setAlias(QStringLiteral("Ana 2")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return transport->current->alias == QStringLiteral("Ana 2"); }, 2000));
    EXPECT_EQ(transport->bursts.size(), 1u) << "the new alias is announced at once";
    EXPECT_EQ(transport->starts, 1);

    transport->deliver(announceOf(QStringLiteral("fp-b"), QStringLiteral("Bea")), QStringLiteral("192.168.1.30"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return container->read(discoveredDevicesProvider).size() == 1; }, 2000));
    EXPECT_EQ(container->read(discoveredDevicesProvider).front().alias, QStringLiteral("Bea"));

    container->read(discoveryRescanProvider)();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !transport->refreshes.empty() && transport->refreshes.back(); }, 2000));
}

TEST_F(DiscoveryProviders, TrustedPeersTakeTheirAnnouncedAliasAndNobodyIsAdded)
{
    const auto trusted = container->notifier(trustedDevicesProvider);
    test::runTask(
        trusted->trust(QStringLiteral("Old name"), std::nullopt, QStringLiteral("desktop"), QStringLiteral("fp-b")));
    const auto service = container->read(discoveryServiceProvider);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->isStarted(); }, 3000));

    transport->deliver(announceOf(QStringLiteral("fp-b"), QStringLiteral("Bea")), QStringLiteral("192.168.1.30"));
    transport->deliver(announceOf(QStringLiteral("fp-c"), QStringLiteral("Cid")), QStringLiteral("192.168.1.31"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !trusted->state().isEmpty() && trusted->state().front().alias == QStringLiteral("Bea"); }, 2000));
    test::spin(50ms);
    EXPECT_EQ(trusted->state().size(), 1);
    EXPECT_FALSE(trusted->isTrusted(QStringLiteral("fp-c")));
}

} // namespace
} // namespace tembrel
