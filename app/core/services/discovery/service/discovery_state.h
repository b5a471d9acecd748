#pragma once

#include "core/services/discovery/records/discovered_device.h"
#include "platform/time/timestamp.h"

#include <QList>
#include <QString>

#include <optional>

namespace tembrel {

// Where the HTTP scan of the local /24 stands.
struct HttpScanStatus
{
    // Start of the running scan, or end of the last finished one.
    std::optional<Timestamp> lastScanAt;
    // Addresses probed so far by the running scan, or in total by the last one.
    int probed = 0;
    bool scanning = false;

    friend bool operator==(const HttpScanStatus &, const HttpScanStatus &) = default;
};

// One snapshot of what discovery may show.
struct DiscoveryState
{
    // The visible peers, sorted by displayName (UTF-16 code units, case-sensitive).
    QList<DiscoveredDevice> devices;
    std::optional<QString> localIp;
    // The failure text when discovery could not start.
    std::optional<QString> error;
    // None only in the state that reports a failed start.
    std::optional<HttpScanStatus> httpScan;

    friend bool operator==(const DiscoveryState &, const DiscoveryState &) = default;
};

} // namespace tembrel
