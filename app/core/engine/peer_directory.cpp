/*
 * Joins the visible devices of discovery with their trust and pictures into the list the screens
 * read. A new snapshot, a change of trust and a new picture all lead to publishIfChanged(), which
 * rebuilds the whole list from the devices held here and publishes it only when something shown
 * differs. Lookups by key answer from the published list or, for the full entry, from the held
 * devices and the service.
 */
#include "core/engine/peer_directory.h"

#include "core/services/discovery/service/peer_avatars_notifier.h"
#include "core/services/discovery/settings/trusted_devices_notifier.h"

#include <algorithm>

namespace tembrel {

bool ShownPeer::showsSame(const ShownPeer &other) const
{
    // Decides what counts as a change for publishing. A field added for the screens belongs here
    // too, or a change in it alone would not be published.
    return key == other.key && fingerprint == other.fingerprint && name == other.name && subtitle == other.subtitle &&
           kind == other.kind && trusted == other.trusted && avatar == other.avatar && emoji == other.emoji &&
           colorTag == other.colorTag;
}

PeerDirectory::PeerDirectory(ServiceAccess service, DiscoveryHttp http, std::shared_ptr<TrustedDevicesNotifier> trusted,
                             std::shared_ptr<PeerAvatarsNotifier> avatars)
    : StateNotifier({}), m_service(std::move(service)), m_http(std::move(http)), m_trusted(std::move(trusted)),
      m_avatars(std::move(avatars))
{
    // Trust and pictures change without a new snapshot, so both rebuild the list from the devices
    // already held.
    m_trustChanges = m_trusted->addListener([this](const auto &) { publishIfChanged(); });
    m_avatarChanges = m_avatars->addListener([this](const auto &) { publishIfChanged(); });
}

PeerDirectory::~PeerDirectory() = default;

ShownPeer PeerDirectory::shownOf(const DiscoveredDevice &device) const
{
    ShownPeer peer;
    peer.key = device.peerKey();
    peer.fingerprint = device.fingerprint;
    peer.name = device.displayName();
    peer.subtitle = device.deviceModel ? *device.deviceModel : device.ip;
    peer.kind = DeviceType::of(device.deviceType);
    // With an empty fingerprint the defaults stay, untrusted and without a picture; otherwise
    // peers without one would all share whatever is stored under the empty text.
    if (!device.fingerprint.isEmpty()) {
        peer.trusted = m_trusted->isTrusted(device.fingerprint);
        peer.avatar = avatarOf(device.fingerprint);
    }
    peer.emoji = device.emoji;
    peer.colorTag = device.colorTag;
    peer.lastSeen = device.lastSeen;
    return peer;
}

void PeerDirectory::show(QList<DiscoveredDevice> devices)
{
    // Kept even when nothing gets published, so that device() starts from the latest entries and
    // not from those of the last published list.
    m_devices = std::move(devices);
    publishIfChanged();
}

void PeerDirectory::publishIfChanged()
{
    QList<ShownPeer> next;
    next.reserve(m_devices.size());
    for (const DiscoveredDevice &device : std::as_const(m_devices))
        next.append(shownOf(device));
    const QList<ShownPeer> &now = state();
    // Comparing with both ends also catches lists of different length, and the order counts: A, B
    // becoming B, A is published. If only the times last seen moved, the new list is dropped and
    // the old times stay.
    const bool same = std::equal(next.cbegin(), next.cend(), now.cbegin(), now.cend(),
                                 [](const ShownPeer &a, const ShownPeer &b) { return a.showsSame(b); });
    if (!same)
        setState(std::move(next));
}

std::optional<ShownPeer> PeerDirectory::find(const QString &key) const
{
    const QList<ShownPeer> &peers = state();
    const auto found = std::find_if(peers.cbegin(), peers.cend(), [&key](const ShownPeer &p) { return p.key == key; });
    return found != peers.cend() ? std::optional<ShownPeer>(*found) : std::nullopt;
}

std::optional<DiscoveredDevice> PeerDirectory::device(const QString &key) const
{
    const auto shown = std::find_if(m_devices.cbegin(), m_devices.cend(),
                                    [&key](const DiscoveredDevice &d) { return d.peerKey() == key; });
    if (shown == m_devices.cend())
        return std::nullopt;
    // The held entry is as old as the last snapshot, so the service is asked for its present
    // state.
    return m_service()->resolveLatest(*shown);
}

QByteArray PeerDirectory::avatarOf(const QString &fingerprint) const
{
    return m_avatars->state().value(fingerprint);
}

// The parameters are taken by value and so live in the coroutine across the wait; after it no
// member of the directory is touched.
QCoro::Task<std::optional<QString>> PeerDirectory::addByAddress(QString address, QPointer<QObject> asker)
{
    // The service and the probe are held by value: the directory may go while the probe runs.
    const std::shared_ptr<DiscoveryService> service = m_service();
    const DiscoveryHttp http = m_http;
    const std::optional<HttpScanResult> result = co_await http.probe(address, kAddPort, kAddProbeLimit, false, {});
    // The pointer to the asker clears itself when the screen is destroyed. The test comes before
    // the registration, so an abandoned request lists nobody.
    if (!result || !asker)
        co_return std::nullopt;
    // Its kind as the probe read it: its datagrams and later probes read the same, so the entry keeps one kind.
    service->registerPeerFromHttp(result->identity(), result->ip, true);
    co_return result->alias;
}

} // namespace tembrel
