#pragma once

#include "core/services/discovery/records/announce_message.h"
#include "core/services/discovery/records/peer_identity.h"
#include "core/services/discovery/records/tem_device_type.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tembrel {

// This device's identity on the network, as LocalDeviceInfoNotifier loads and changes it.
struct LocalDeviceInfo
{
    QString alias;
    // The system's product name, or "Unknown"; read at every load, never stored.
    QString deviceModel;
    TemDeviceType deviceType = TemDeviceType::desktop;
    // 32 lower-case hex digits, made once and kept; peers key this device by it.
    QString fingerprint;
    QString emoji;
    // Six hex digits without "#".
    QString colorTag;
    // 16 lower-case hex digits of the avatar PNG, empty without an avatar.
    QString avatarHash;
    std::optional<QByteArray> avatarBytes;
    std::optional<QString> avatarPath;

    bool hasAvatar() const { return !avatarHash.isEmpty() && avatarBytes.has_value(); }

    // This identity as peers see it, serving on port 54317 with the given protocol ("http" or "https").
    PeerIdentity asPeer(const QString &protocol) const;
    // The datagram announcing it.
    AnnounceMessage toAnnounce(const QString &protocol) const;

    // The same identity with no hash, bytes or path.
    LocalDeviceInfo withoutAvatar() const;

    friend bool operator==(const LocalDeviceInfo &, const LocalDeviceInfo &) = default;
};

} // namespace tembrel
