#pragma once

#include "core/services/discovery/records/device_type.h"
#include "core/services/discovery/records/discovered_device.h"
#include "core/services/discovery/service/discovery_service.h"
#include "platform/async/subscription.h"
#include "platform/providers/providers.h"
#include "platform/time/timestamp.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tembrel {

class PeerAvatarsNotifier;
class TrustedDevicesNotifier;

// One visible peer as every screen shows it.
struct ShownPeer
{
    // The peer key: the fingerprint, or the address when the fingerprint is empty.
    QString key;
    QString fingerprint;
    // The alias, else the model, else the address.
    QString name;
    // The model whenever the peer sent one, even an empty one; else the address.
    QString subtitle;
    DeviceType::Kind kind = DeviceType::Desktop;
    // Never for an empty fingerprint.
    bool trusted = false;
    // The peer's picture; empty when it has none or its fingerprint is empty.
    QByteArray avatar;
    QString emoji;
    QString colorTag;
    // As of the list that holds it: a peer that is only heard again is not published anew.
    Timestamp lastSeen;

    // Equal in everything a screen shows, the time last seen aside.
    bool showsSame(const ShownPeer &other) const;

    friend bool operator==(const ShownPeer &, const ShownPeer &) = default;
};

// The peers discovery makes visible, in its order, joined with their trust and pictures: the one list home, the
// device picker, the send bar, the consent card and the queue read. A new list is published only when something
// a screen shows has changed. It also offers what the screens ask of discovery: the entry behind a shown peer,
// and adding a peer by its address. Event-loop thread only.
class PeerDirectory : public StateNotifier<QList<ShownPeer>>
{
public:
    // The port and the time limit of the probe of a peer added by its address.
    static constexpr int kAddPort = 54317;
    static constexpr std::chrono::milliseconds kAddProbeLimit{3000};

    // The service is asked for only when a screen needs discovery itself (an entry, the address, an add).
    using ServiceAccess = std::function<std::shared_ptr<DiscoveryService>()>;

    PeerDirectory(ServiceAccess service, DiscoveryHttp http, std::shared_ptr<TrustedDevicesNotifier> trusted,
                  std::shared_ptr<PeerAvatarsNotifier> avatars);
    ~PeerDirectory() override;

    // Takes the visible peers of discovery's latest snapshot, in its order.
    void show(QList<DiscoveredDevice> devices);

    // The shown peer of that key, none when it is not visible.
    std::optional<ShownPeer> find(const QString &key) const;
    // Discovery's current entry of a visible peer, last-seen and reachability times as they stand now.
    std::optional<DiscoveredDevice> device(const QString &key) const;
    // The visible peers behind the list, in its order, as of the last snapshot.
    const QList<DiscoveredDevice> &devices() const { return m_devices; }
    // The picture known for a fingerprint, also of a peer that is no longer visible; empty when none.
    QByteArray avatarOf(const QString &fingerprint) const;
    // The local address discovery uses, none while it has none.
    std::optional<QString> localIp() const { return m_service()->localIp(); }

    // Probes the typed address (a port, a scheme or a path in it included) and lists the instance that answers,
    // reachable now, whatever its address, unless `asker` (the screen that asked) has gone meanwhile. Gives its
    // alias, none when nothing answered as an instance or the asker has gone.
    QCoro::Task<std::optional<QString>> addByAddress(QString address, QPointer<QObject> asker);

private:
    void publishIfChanged();
    ShownPeer shownOf(const DiscoveredDevice &device) const;

    const ServiceAccess m_service;
    const DiscoveryHttp m_http;
    const std::shared_ptr<TrustedDevicesNotifier> m_trusted;
    const std::shared_ptr<PeerAvatarsNotifier> m_avatars;
    QList<DiscoveredDevice> m_devices;
    Subscription m_trustChanges;
    Subscription m_avatarChanges;
};

} // namespace tembrel
