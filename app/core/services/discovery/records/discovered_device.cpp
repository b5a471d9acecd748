/*
 * Derives a found peer's key, name, reachability, URL and age from its stored fields. The members
 * leave the object itself unchanged: sanitized and copyWith alter a copy and return it. showsSame
 * compares the outcome of isReachable, so a newer time alone makes no visible difference.
 */
#include "core/services/discovery/records/discovered_device.h"

namespace tembrel {

QString peerKeyOf(const QString &fingerprint, const QString &ip)
{
    // Peers without a fingerprint share a key when they share an address.
    return fingerprint.isEmpty() ? ip : fingerprint;
}

QString DiscoveredDevice::peerKey() const
{
    return peerKeyOf(fingerprint, ip);
}

QString DiscoveredDevice::displayName() const
{
    if (!alias.isEmpty())
        return alias;
    if (deviceModel && !deviceModel->isEmpty())
        return *deviceModel;
    return ip;
}

std::optional<bool> DiscoveredDevice::isReachable() const
{
    if (!lastReachable && !lastUnreachable)
        return std::nullopt;
    if (!lastReachable)
        return false;
    if (!lastUnreachable)
        return true;
    // Equal times count as unreachable, because the comparison is strict.
    return *lastReachable > *lastUnreachable;
}

QString DiscoveredDevice::baseUrl() const
{
    return protocol + QStringLiteral("://") + ip + u':' + QString::number(port);
}

bool DiscoveredDevice::isExpired(std::chrono::microseconds maxAge, Timestamp now) const
{
    return now - lastSeen > maxAge;
}

DiscoveredDevice DiscoveredDevice::sanitized() const
{
    DiscoveredDevice clean = *this;
    clean.identity() = identity().sanitized();
    return clean;
}

DiscoveredDevice DiscoveredDevice::copyWith(const Changes &changes) const
{
    DiscoveredDevice copy = *this;
    copy.lastSeen = changes.lastSeen.value_or(lastSeen);
    // The current time may itself be absent, so the whole optional is chosen here; value_or would
    // need a plain time to fall back on.
    copy.lastReachable = changes.lastReachable ? changes.lastReachable : lastReachable;
    copy.lastUnreachable = changes.lastUnreachable ? changes.lastUnreachable : lastUnreachable;
    copy.emoji = changes.emoji.value_or(emoji);
    copy.colorTag = changes.colorTag.value_or(colorTag);
    return copy;
}

bool DiscoveredDevice::showsSame(const DiscoveredDevice &other) const
{
    return identity() == other.identity() && download == other.download && ip == other.ip &&
           isReachable() == other.isReachable();
}

} // namespace tembrel
