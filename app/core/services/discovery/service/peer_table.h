#pragma once

#include "core/services/discovery/records/discovered_device.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

namespace tembrel {

// The peers discovery knows, by peer key, kept in the order screens list them as entries come and change: by
// display name (UTF-16 code units, letter case counting), equal names by key. A snapshot therefore never sorts
// the table, and an entry that changes its name moves by one insertion.
class PeerTable
{
public:
    using Visitor = std::function<void(const QString &key, const DiscoveredDevice &device)>;

    // The entry under the key; null when there is none. Valid until the table next changes.
    const DiscoveredDevice *find(const QString &key) const;
    bool contains(const QString &key) const { return m_byKey.contains(key); }
    qsizetype size() const { return m_byKey.size(); }
    bool isEmpty() const { return m_byKey.isEmpty(); }

    // Adds the entry, or replaces the one under its key.
    void put(const QString &key, DiscoveredDevice device);
    void erase(const QString &key);
    // Removes every entry `remove` holds true for; gives how many went.
    qsizetype eraseIf(const std::function<bool(const QString &key, const DiscoveredDevice &device)> &remove);
    void clear();

    // Every entry in list order.
    void forEach(const Visitor &visit) const;
    QList<DiscoveredDevice> devices() const;

private:
    struct Place
    {
        QString name;
        QString key;
    };
    static bool before(const Place &a, const Place &b);
    std::vector<Place>::iterator placeOf(const QString &key, const DiscoveredDevice &device);

    QHash<QString, DiscoveredDevice> m_byKey;
    std::vector<Place> m_order;
};

} // namespace tembrel
