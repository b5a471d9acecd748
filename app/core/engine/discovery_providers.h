#pragma once

#include "core/engine/peer_directory.h"
#include "core/services/discovery/native/discovery_transport.h"
#include "core/services/discovery/service/discovery_service.h"
#include "core/services/discovery/service/peer_avatars_notifier.h"
#include "platform/providers/providers.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace tembrel {

// The multicast transport; stopped when the container disposes it.
extern const Provider<std::shared_ptr<DiscoveryTransport>> discoveryTransportProvider;
// The HTTP side of discovery (probes, scan, registration); tests replace it.
extern const Provider<DiscoveryHttp> discoveryHttpProvider;
// The discovery engine. It starts as soon as the local identity has loaded and follows every later identity;
// peers that register with the receive server are listed; trusted devices take the aliases their peers
// announce. Stopped on disposal.
extern const Provider<std::shared_ptr<DiscoveryService>> discoveryServiceProvider;
// The service's snapshots; subscribes anew whenever the local identity changes.
extern const StreamProvider<DiscoveryState> discoveryStateProvider;
// The latest snapshot, none until the first.
extern const Provider<std::optional<DiscoveryState>> discoveryStateValueProvider;
// The visible peers of the latest snapshot; empty until the first.
extern const Provider<QList<DiscoveredDevice>> discoveredDevicesProvider;
// Asks the service for a new search.
extern const Provider<std::function<void()>> discoveryRescanProvider;
// The pictures of the visible peers, fetched as their hashes change.
extern const StateNotifierProvider<PeerAvatarsNotifier> peerAvatarsProvider;
// The visible peers as the screens show them, published when something shown changes.
extern const StateNotifierProvider<PeerDirectory> peerDirectoryProvider;
// Where a browser reaches this device's web receiver ("http://" or "https://", the local address and the port),
// empty while the receiver is off or discovery knows no local address.
extern const Provider<QString> webReceiverAddressProvider;

} // namespace tembrel
