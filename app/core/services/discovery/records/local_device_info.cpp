#include "core/services/discovery/records/local_device_info.h"

#include "core/services/discovery/records/protocol.h"

namespace tembrel {

PeerIdentity LocalDeviceInfo::asPeer(const QString &protocol) const
{
    PeerIdentity peer;
    peer.alias = alias;
    peer.version = QLatin1String(TembrelProtocol::kVersion);
    peer.deviceModel = deviceModel;
    peer.deviceType = TemDeviceType::desktop;
    peer.fingerprint = fingerprint;
    peer.port = TembrelProtocol::kPort;
    peer.protocol = protocol;
    peer.avatarHash = avatarHash;
    peer.emoji = emoji;
    peer.colorTag = colorTag;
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
