/*
 * Turns a probe's result into a device record; both reachability times stay absent, so
 * isReachable() gives nothing yet.
 */
#include "core/services/discovery/records/http_scan_result.h"

namespace tembrel {

DiscoveredDevice HttpScanResult::toDiscoveredDevice(Timestamp now) const
{
    DiscoveredDevice device;
    device.identity() = identity();
    device.download = download;
    device.lastSeen = now;
    device.ip = ip;
    return device;
}

} // namespace tembrel
