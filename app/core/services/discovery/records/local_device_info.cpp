#include "core/services/discovery/records/local_device_info.h"

#include "core/services/discovery/records/peer_field_limits.h"

namespace tembrel {

AnnounceMessage LocalDeviceInfo::toAnnounce(const QString &protocol) const
{
    AnnounceMessage message;
    message.alias = alias;
    message.deviceModel = deviceModel;
    message.deviceType = TemDeviceType::desktop;
    message.fingerprint = fingerprint;
    message.port = PeerFieldLimits::kDefaultPort;
    message.protocol = protocol;
    message.download = false;
    message.announce = true;
    message.version = QStringLiteral("1.0");
    message.avatarHash = avatarHash;
    message.emoji = emoji;
    message.colorTag = colorTag;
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
