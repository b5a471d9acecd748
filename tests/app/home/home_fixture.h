#pragma once

#include "core/engine/discovery_providers.h"
#include "core/routing/app_router.h"
#include "core/routing/page_view_model.h"
#include "core/routing/routes.h"
#include "core/services/discovery/service/peer_avatars_notifier.h"
#include "core/utils/store_providers.h"
#include "platform/async/broadcast_stream.h"
#include "platform/providers/provider_container.h"
#include "tests/app/core/services/discovery/service/fake_transport.h"
#include "tests/support/holder_fixture.h"

#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace tembrel::test {

// The avatar map as a test sets it; nothing is fetched.
class SetAvatars : public PeerAvatarsNotifier
{
public:
    void set(QHash<QString, QByteArray> images) { setState(std::move(images)); }
};

inline DiscoveredDevice peerOf(const QString &fingerprint, const QString &alias, const QString &ip)
{
    DiscoveredDevice peer;
    peer.alias = alias;
    peer.version = QStringLiteral("1.0");
    peer.deviceModel = QStringLiteral("Linux");
    peer.deviceType = TemDeviceType::desktop;
    peer.fingerprint = fingerprint;
    peer.port = 54317;
    peer.protocol = QStringLiteral("http");
    peer.lastSeen = Timestamp::now();
    peer.ip = ip;
    return peer;
}

// The home providers over a real settings file: discovery's snapshots come from the test (or, for the add-peer
// flow, from a real service on the fake transport), avatars are set by the test, and the probe is the test's.
struct HomeFixture : HolderFixture
{
    using Probe = std::function<QCoro::Task<std::optional<HttpScanResult>>(QString target)>;

    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    BroadcastStream<DiscoveryState> states;
    std::shared_ptr<SetAvatars> avatars = std::make_shared<SetAvatars>();
    std::vector<QString> probed;
    Probe probe = [](QString) -> QCoro::Task<std::optional<HttpScanResult>> { co_return std::nullopt; };
    std::unique_ptr<ProviderContainer> container;
    // At "/home", with no redirects.
    std::shared_ptr<AppRouter> router =
        std::make_shared<AppRouter>(std::vector<RouteEntry>(), nullptr, routePaths::home);

    // What the page factory hands the home screen.
    PageContext context(ProviderContainer *over = nullptr)
    {
        return {over ? over : container.get(), router, Location::parse(routePaths::home)};
    }

    // `ownStates`: the snapshots are the test's; otherwise the service's own.
    void makeContainer(bool ownStates = true)
    {
        DiscoveryHttp http;
        http.scan = [](const QString &, SubnetScan::ProgressHandler progress, bool) {
            return std::make_unique<SubnetScan>(QStringList(), std::move(progress), QStringList(), 1);
        };
        http.probe = [this](QString target, int port, std::chrono::milliseconds limit, bool,
                            std::stop_token) -> QCoro::Task<std::optional<HttpScanResult>> {
            probed.push_back(target + u' ' + QString::number(port) + u' ' + QString::number(limit.count()));
            return probe(std::move(target));
        };
        http.registerWith = [](QString, int, QString, Json, std::stop_token) -> QCoro::Task<bool> { co_return false; };
        std::vector<ProviderOverride> overrides{
            settingsStoreProvider.overrideWithValue(settings), discoveryHttpProvider.overrideWithValue(http),
            discoveryServiceProvider.overrideWith([this, http](const Ref &ref) {
                auto service = std::make_shared<DiscoveryService>(transport, DiscoveryServiceTimings{}, http);
                ref.onDisposeAsync([service] { return service->stop(); });
                return service;
            }),
            peerAvatarsProvider.overrideWith(
                [this](const Ref &) { return std::static_pointer_cast<PeerAvatarsNotifier>(avatars); })};
        if (ownStates)
            overrides.push_back(discoveryStateProvider.overrideWith([this](const Ref &) { return states.stream(); }));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
    }

    void TearDown() override
    {
        if (container)
            runTask(container->dispose());
        HolderFixture::TearDown();
    }
};

} // namespace tembrel::test
