#include "core/services/discovery/records/http_scan_result.h"

namespace tembrel {

DiscoveredDevice HttpScanResult::toDiscoveredDevice(Timestamp now) const
{
    DiscoveredDevice device;
    device.alias = alias;
    device.version = version;
    device.deviceModel = deviceModel;
    device.deviceType = deviceType;
    device.fingerprint = fingerprint;
    device.port = port;
    device.protocol = protocol;
    device.download = download;
    device.lastSeen = now;
    device.ip = ip;
    device.avatarHash = avatarHash;
    device.emoji = emoji;
    device.colorTag = colorTag;
    return device;
}

} // namespace tembrel
