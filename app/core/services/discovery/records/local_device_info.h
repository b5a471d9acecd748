#pragma once

#include "core/services/discovery/records/announce_message.h"
#include "core/services/discovery/records/peer_identity.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tembrel {

// This device's identity on the network, as LocalDeviceInfoNotifier loads and changes it: a desktop serving on
// port 54317. Its device model is always present, the system's product name or "Unknown", read at every load and
// never stored; the fingerprint is 32 lower-case hex digits, made once and kept, by which peers key this device;
// the colour tag is six hex digits without "#"; the avatar hash is 16 lower-case hex digits of the avatar PNG, empty
// without an avatar. Its protocol field stays "http": asPeer names the one the receive server serves with now.
struct LocalDeviceInfo : PeerIdentity
{
    LocalDeviceInfo();

    std::optional<QByteArray> avatarBytes;
    std::optional<QString> avatarPath;

    bool hasAvatar() const { return !avatarHash.isEmpty() && avatarBytes.has_value(); }

    // This identity as peers see it, with the given protocol ("http" or "https").
    PeerIdentity asPeer(const QString &protocol) const;
    // The datagram announcing it.
    AnnounceMessage toAnnounce(const QString &protocol) const;

    // The same identity with no hash, bytes or path.
    LocalDeviceInfo withoutAvatar() const;

    friend bool operator==(const LocalDeviceInfo &, const LocalDeviceInfo &) = default;
};

} // namespace tembrel
