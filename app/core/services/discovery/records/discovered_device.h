#pragma once

#include "core/services/discovery/records/peer_identity.h"
#include "platform/time/timestamp.h"

#include <QString>

#include <chrono>
#include <optional>

namespace tembrel {

// One peer as discovery knows it: its identity, where and when it was seen. A value: every change is a new copy.
struct DiscoveredDevice : PeerIdentity
{
    bool download = false;
    Timestamp lastSeen;
    QString ip;
    std::optional<Timestamp> lastReachable;
    std::optional<Timestamp> lastUnreachable;

    // The fields copyWith may replace; an absent one keeps the current value, so a reachability time cannot be
    // cleared this way.
    struct Changes
    {
        std::optional<Timestamp> lastSeen = std::nullopt;
        std::optional<Timestamp> lastReachable = std::nullopt;
        std::optional<Timestamp> lastUnreachable = std::nullopt;
        std::optional<QString> emoji = std::nullopt;
        std::optional<QString> colorTag = std::nullopt;
    };

    // The fingerprint, or the address when the fingerprint is empty.
    QString peerKey() const;
    // The alias, else the model when present and not empty, else the address.
    QString displayName() const;
    // Unknown until probed; when both times are known, reachable exactly when the last success is later.
    std::optional<bool> isReachable() const;
    // protocol "://" ip ":" port.
    QString baseUrl() const;
    // True when strictly more than `maxAge` has passed since lastSeen.
    bool isExpired(std::chrono::microseconds maxAge, Timestamp now = Timestamp::now()) const;
    // Every text and the port passed through the peer field limits; kind, flag, address and times unchanged.
    DiscoveredDevice sanitized() const;
    DiscoveredDevice copyWith(const Changes &changes) const;
    // Equal in everything a screen can show: the identity, the address and whether it is reachable; the times
    // themselves aside.
    bool showsSame(const DiscoveredDevice &other) const;

    friend bool operator==(const DiscoveredDevice &, const DiscoveredDevice &) = default;
};

// The peer key of anything that names a peer by fingerprint and address.
QString peerKeyOf(const QString &fingerprint, const QString &ip);

} // namespace tembrel
