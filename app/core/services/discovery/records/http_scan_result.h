#pragma once

#include "core/services/discovery/records/discovered_device.h"
#include "core/services/discovery/records/peer_identity.h"
#include "platform/time/timestamp.h"

#include <QString>

namespace tembrel {

// What a successful "info" probe of one address yields: the peer's identity, where it answered and its flag.
// The fingerprint is never empty.
struct HttpScanResult : PeerIdentity
{
    QString ip;
    bool download = false;

    // Seen `now`, never probed for reachability yet.
    DiscoveredDevice toDiscoveredDevice(Timestamp now = Timestamp::now()) const;

    friend bool operator==(const HttpScanResult &, const HttpScanResult &) = default;
};

} // namespace tembrel
