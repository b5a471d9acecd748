#pragma once

#include "core/services/discovery/records/discovered_device.h"
#include "core/services/discovery/records/tem_device_type.h"
#include "platform/time/timestamp.h"

#include <QString>

namespace tembrel {

// What a successful "info" probe of one address yields. The fingerprint is never empty.
struct HttpScanResult
{
    QString ip;
    int port = 0;
    QString fingerprint;
    QString alias;
    QString deviceModel;
    TemDeviceType deviceType = TemDeviceType::unknown;
    QString protocol;
    QString version;
    bool download = false;
    QString avatarHash;
    QString emoji;
    QString colorTag;

    // Seen `now`, never probed for reachability yet.
    DiscoveredDevice toDiscoveredDevice(Timestamp now = Timestamp::now()) const;

    friend bool operator==(const HttpScanResult &, const HttpScanResult &) = default;
};

} // namespace tembrel
