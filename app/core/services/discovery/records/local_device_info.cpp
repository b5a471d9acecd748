/*
 * Sets this device's default identity and derives the forms peers receive. Each derivation works
 * on a copy, so the protocol given to asPeer or toAnnounce never reaches the stored one.
 */
#include "core/services/discovery/records/local_device_info.h"

#include "core/services/discovery/records/protocol.h"

namespace tembrel {

LocalDeviceInfo::LocalDeviceInfo()
{
    // Sets the optional to an empty text, so a model is present even before one is loaded.
    deviceModel = QString();
    deviceType = TemDeviceType::desktop;
    port = TembrelProtocol::kPort;
    protocol = QStringLiteral("http");
}

PeerIdentity LocalDeviceInfo::asPeer(const QString &protocol) const
{
    PeerIdentity peer = identity();
    peer.protocol = protocol;
    return peer;
}

AnnounceMessage LocalDeviceInfo::toAnnounce(const QString &protocol) const
{
    AnnounceMessage message;
    message.identity() = asPeer(protocol);
    message.download = false;
    message.announce = true;
    return message;
}

LocalDeviceInfo LocalDeviceInfo::withoutAvatar() const
{
    LocalDeviceInfo info = *this;
    info.avatarHash.clear();
    info.avatarBytes.reset();
    info.avatarPath.reset();
    return info;
}

} // namespace tembrel
