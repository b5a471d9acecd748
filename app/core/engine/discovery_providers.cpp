/*
 * Wires discovery into the provider container. The local identity starts or updates the service;
 * the service's snapshots then pass through the stream provider and the latest-value provider to
 * the device list, which feeds the avatars and the peer directory. Data also comes back in: peers
 * that registered over HTTP go into the service, and aliases seen in snapshots go to the trusted
 * devices. Providers that derive a value watch their source and are computed again, while the
 * long-lived objects are made once and fed through listeners.
 */
#include "core/engine/discovery_providers.h"

#include "core/engine/transfer_service_providers.h"
#include "core/services/discovery/records/protocol.h"
#include "core/services/discovery/settings/auto_accept_notifier.h"
#include "core/services/discovery/settings/local_device_info_notifier.h"
#include "core/services/discovery/settings/trusted_devices_notifier.h"
#include "core/services/transfer/service/transfer_preferences_notifier.h"
#include "platform/async/guard.h"
#include "platform/errors/error_text.h"
#include "platform/log/log.h"
#include "platform/providers/provider_container.h"

namespace tembrel {

namespace {

const QString kArea = QStringLiteral("discovery");

// Starts the service with the first identity and passes on every later one.
QCoro::Task<> followIdentity(std::shared_ptr<DiscoveryService> service, LocalDeviceInfo identity)
{
    // Taken once before the call, so the log line below names the call that was really made, even
    // if the state has changed by the time it throws.
    const bool started = service->isStarted();
    try {
        if (started)
            co_await service->updateSelf(std::move(identity));
        else
            co_await service->start(std::move(identity));
    } catch (const std::exception &error) {
        // The failure ends here and is not passed on. If the service still reports that it is not
        // started, the next identity takes the start branch again.
        logLine(kArea,
                (started ? QStringLiteral("service.updateSelf threw: ") : QStringLiteral("service.start threw: ")) +
                    errorText(error));
    }
}

} // namespace

const Provider<std::shared_ptr<DiscoveryTransport>> discoveryTransportProvider(
    [](const Ref &ref) {
        std::shared_ptr<DiscoveryTransport> transport = createPlatformTransport();
        // The callback holds its own reference, so the transport still exists when the container
        // disposes it, even if the service has already let go of it.
        ref.onDisposeAsync([transport] { return transport->stop(); });
        return transport;
    },
    QStringLiteral("discoveryTransport"));

const Provider<DiscoveryHttp> discoveryHttpProvider([](const Ref &) { return DiscoveryHttp{}; },
                                                    QStringLiteral("discoveryHttp"));

const Provider<std::shared_ptr<DiscoveryService>> discoveryServiceProvider(
    [](const Ref &ref) {
        auto service = std::make_shared<DiscoveryService>(ref.read(discoveryTransportProvider),
                                                          DiscoveryServiceTimings{}, ref.read(discoveryHttpProvider));
        // Peers that registered with this device's receive server are listed like found ones.
        ref.subscribe(ref.read(transferServiceProvider)->incomingPeers(),
                      [service](const SenderInfo &peer) { service->registerPeerFromHttp(peer.identity(), peer.ip); });
        ref.onDisposeAsync([service] { return service->stop(); });
        // Firing immediately covers an identity that had loaded before this provider was made;
        // without it the service would wait for the next change to start.
        ref.listen(
            localDeviceInfoProvider,
            [service](const AsyncValue<LocalDeviceInfo> &identity) {
                // A value may be present while a reload is still under way. Only the settled one
                // is passed on, so the service is not started or updated with an identity about to
                // be replaced.
                if (identity.hasValue() && !identity.isLoading())
                    spawn(kArea, followIdentity(service, identity.value()));
            },
            Fire::Immediately);
        const std::shared_ptr<TrustedDevicesNotifier> trusted = ref.notifier(trustedDevicesProvider);
        // The result is not used: the read is there so that this provider exists as soon as the
        // service does.
        ref.read(autoAcceptTrustedProvider);
        // Trusted devices keep the alias their peer shows now; nobody is added to the list this way.
        ref.subscribe(service->stream(), [trusted](const DiscoveryState &state) {
            for (const DiscoveredDevice &device : state.devices) {
                // The empty fingerprint is ruled out first because it identifies nobody. The
                // update is spawned because this callback cannot wait for it, and it is asked for
                // with each snapshot, also when the alias is unchanged.
                if (!device.fingerprint.isEmpty() && trusted->isTrusted(device.fingerprint))
                    spawn(kArea, trusted->updateAlias(device.fingerprint, device.alias));
            }
        });
        return service;
    },
    QStringLiteral("discoveryService"));

const StreamProvider<DiscoveryState> discoveryStateProvider(
    [](const Ref &ref) {
        // The value is not used. Watching makes this provider run again when the identity changes
        // and take the stream of the service anew.
        ref.watch(localDeviceInfoProvider);
        return ref.read(discoveryServiceProvider)->stream();
    },
    QStringLiteral("discoveryState"));

const Provider<std::optional<DiscoveryState>> discoveryStateValueProvider(
    [](const Ref &ref) -> std::optional<DiscoveryState> {
        const AsyncValue<DiscoveryState> state = ref.watch(discoveryStateProvider);
        // The pointer leads into the local state above, so the snapshot is copied out. Loading and
        // failure without a value both end up as none.
        if (const DiscoveryState *latest = state.valueOrNull())
            return *latest;
        return std::nullopt;
    },
    QStringLiteral("discoveryStateValue"));

const Provider<QList<DiscoveredDevice>> discoveredDevicesProvider(
    [](const Ref &ref) {
        const std::optional<DiscoveryState> state = ref.watch(discoveryStateValueProvider);
        return state ? state->devices : QList<DiscoveredDevice>();
    },
    QStringLiteral("discoveredDevices"));

const Provider<std::function<void()>> discoveryRescanProvider(
    [](const Ref &ref) -> std::function<void()> {
        // Screens may keep the returned function for long. A weak reference keeps it from holding
        // the service alive, and a call after the service has gone does nothing.
        std::weak_ptr<DiscoveryService> service = ref.read(discoveryServiceProvider);
        return [service] {
            if (const auto alive = service.lock())
                alive->rescan();
        };
    },
    QStringLiteral("discoveryRescan"));

const StateNotifierProvider<PeerAvatarsNotifier> peerAvatarsProvider(
    [](const Ref &ref) {
        auto notifier = std::make_shared<PeerAvatarsNotifier>();
        // Peers already listed when the notifier is made are handed over at once; later lists
        // follow as they change.
        ref.listen(
            discoveredDevicesProvider, [notifier](const QList<DiscoveredDevice> &peers) { notifier->setPeers(peers); },
            Fire::Immediately);
        return notifier;
    },
    QStringLiteral("peerAvatars"));

const StateNotifierProvider<PeerDirectory> peerDirectoryProvider(
    [](const Ref &ref) {
        // The service is passed as a lookup, not as an object: the directory reads the provider at
        // each use and holds no reference of its own.
        auto directory = std::make_shared<PeerDirectory>(
            [ref] { return ref.read(discoveryServiceProvider); }, ref.read(discoveryHttpProvider),
            ref.notifier(trustedDevicesProvider), ref.notifier(peerAvatarsProvider));
        ref.listen(
            discoveredDevicesProvider,
            [directory](const QList<DiscoveredDevice> &devices) { directory->show(devices); }, Fire::Immediately);
        return directory;
    },
    QStringLiteral("peerDirectory"));

const Provider<QString> webReceiverAddressProvider(
    [](const Ref &ref) -> QString {
        const TransferPreferences preferences = ref.watch(transferPreferencesProvider);
        const std::optional<DiscoveryState> discovery = ref.watch(discoveryStateValueProvider);
        // The inputs are watched before this test, so switching the receiver on or gaining an
        // address computes the value again after an empty result.
        if (!preferences.webReceiverEnabled || !discovery || !discovery->localIp || discovery->localIp->isEmpty())
            return {};
        // The first call fills %1 and %2 in one pass; the second then finds %3 as the lowest
        // marker left and puts the port there.
        return QStringLiteral("%1://%2:%3")
            .arg(preferences.useHttps ? QStringLiteral("https") : QStringLiteral("http"), *discovery->localIp)
            .arg(TembrelProtocol::kPort);
    },
    QStringLiteral("webReceiverAddress"));

} // namespace tembrel
