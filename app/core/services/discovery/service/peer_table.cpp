/*
 * Keeps two views of the same entries: m_byKey holds the devices, m_order holds one place per
 * device, sorted by before(). Each change updates both, and the readers that walk m_order look up
 * m_byKey without checking for a miss. A place is found by binary search on name and key, so it
 * must carry the stored device's current displayName().
 */
#include "core/services/discovery/service/peer_table.h"

#include <algorithm>

namespace tembrel {

bool PeerTable::before(const Place &a, const Place &b)
{
    if (a.name != b.name)
        return a.name < b.name;
    return a.key < b.key;
}

std::vector<PeerTable::Place>::iterator PeerTable::placeOf(const QString &key, const DiscoveredDevice &device)
{
    return std::lower_bound(m_order.begin(), m_order.end(), Place{device.displayName(), key}, before);
}

const DiscoveredDevice *PeerTable::find(const QString &key) const
{
    const auto found = m_byKey.constFind(key);
    return found != m_byKey.cend() ? &*found : nullptr;
}

void PeerTable::put(const QString &key, DiscoveredDevice device)
{
    const auto previous = m_byKey.find(key);
    if (previous != m_byKey.end()) {
        if (previous->displayName() == device.displayName()) {
            *previous = std::move(device);
            return;
        }
        // The old place goes while the entry still has its old name; after the overwrite the
        // search would look under the new one.
        m_order.erase(placeOf(key, *previous));
    }
    Place place{device.displayName(), key};
    m_order.insert(std::lower_bound(m_order.begin(), m_order.end(), place, before), std::move(place));
    m_byKey.insert(key, std::move(device));
}

void PeerTable::erase(const QString &key)
{
    const auto found = m_byKey.find(key);
    if (found == m_byKey.end())
        return;
    m_order.erase(placeOf(key, *found));
    m_byKey.erase(found);
}

qsizetype PeerTable::eraseIf(const std::function<bool(const QString &key, const DiscoveredDevice &device)> &remove)
{
    const qsizetype held = m_byKey.size();
    // The predicate gets a reference into the table, and found is used after it returns, so it
    // must not change the table.
    std::erase_if(m_order, [&](const Place &place) {
        const auto found = m_byKey.find(place.key);
        if (!remove(place.key, *found))
            return false;
        m_byKey.erase(found);
        return true;
    });
    return held - m_byKey.size();
}

void PeerTable::clear()
{
    m_byKey.clear();
    m_order.clear();
}

void PeerTable::forEach(const Visitor &visit) const
{
    for (const Place &place : m_order)
        visit(place.key, *m_byKey.constFind(place.key));
}

QList<DiscoveredDevice> PeerTable::devices() const
{
    QList<DiscoveredDevice> all;
    all.reserve(m_byKey.size());
    for (const Place &place : m_order)
        all.append(*m_byKey.constFind(place.key));
    return all;
}

} // namespace tembrel
