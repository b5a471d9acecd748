/*
 * Bounds the probes that merges start. book() checks the throttle, then the free slots, then the
 * room for addresses, and takes a slot only when it gives started. finished() gives that slot
 * back, so a missed call shrinks the limit for good.
 */
#include "core/services/discovery/service/merge_probe_limit.h"

namespace tembrel {

MergeProbeLimit::MergeProbeLimit(MergeProbeBounds bounds, std::chrono::milliseconds throttle)
    : m_bounds(bounds), m_throttle(throttle)
{
}

MergeProbeLimit::Booking MergeProbeLimit::book(const QString &ip, Peer peer, Timestamp now)
{
    const auto last = m_probedAt.constFind(ip);
    if (last != m_probedAt.cend() && now - *last <= m_throttle)
        return Booking::recent;
    // With the default 16 and 8, once eight first-heard probes run a ninth is full, while a peer
    // heard before may start until sixteen run in all.
    if (m_inFlight >= m_bounds.maxInFlight ||
        (peer == Peer::heardFirst && m_inFlightForNew >= m_bounds.maxInFlightForNew))
        return Booking::full;
    // Addresses past the throttle hold nothing back any more: they go first when memory is short.
    if (last == m_probedAt.cend() && m_probedAt.size() >= m_bounds.maxRemembered) {
        forgetOlderThan(m_throttle, now);
        if (m_probedAt.size() >= m_bounds.maxRemembered)
            return Booking::full;
    }
    m_probedAt.insert(ip, now);
    ++m_inFlight;
    if (peer == Peer::heardFirst)
        ++m_inFlightForNew;
    return Booking::started;
}

void MergeProbeLimit::finished(Peer peer)
{
    --m_inFlight;
    if (peer == Peer::heardFirst)
        --m_inFlightForNew;
}

void MergeProbeLimit::forgetOlderThan(std::chrono::milliseconds age, Timestamp now)
{
    m_probedAt.removeIf([&](const auto &entry) { return now - entry.value() > age; });
}

} // namespace tembrel
