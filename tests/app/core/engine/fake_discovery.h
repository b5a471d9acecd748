/*
 * Builds the provider overrides that replace both halves of discovery: the caller's transport
 * object stands in for the real one, and the HTTP functions answer at once with no result.
 */
#pragma once

#include "core/engine/discovery_providers.h"
#include "platform/providers/provider_container.h"
#include "tests/app/core/services/discovery/service/fake_transport.h"

#include <memory>
#include <vector>

namespace tembrel::test {

// Discovery on the fake transport, with HTTP that finds nobody.
inline std::vector<ProviderOverride> fakeDiscovery(const std::shared_ptr<FakeTransport> &transport)
{
    DiscoveryHttp http;
    http.scan = [](const QString &, SubnetScan::ProgressHandler progress, bool) {
        // With both address lists empty there is no host to ask.
        return std::make_unique<SubnetScan>(QStringList(), std::move(progress), QStringList(), 1);
    };
    http.probe = [](QString, int, std::chrono::milliseconds, bool,
                    std::stop_token) -> QCoro::Task<std::optional<HttpScanResult>> { co_return std::nullopt; };
    http.registerWith = [](QString, int, QString, Json, std::stop_token) -> QCoro::Task<bool> { co_return false; };
    // The pointer is shared, so the test keeps hold of the very object that discovery works with.
    return {discoveryTransportProvider.overrideWithValue(std::static_pointer_cast<DiscoveryTransport>(transport)),
            discoveryHttpProvider.overrideWithValue(http)};
}

} // namespace tembrel::test
