#include "core/services/discovery/service/peer_table.h"

#include <gtest/gtest.h>

namespace tembrel {
namespace {

DiscoveredDevice named(const QString &alias, const QString &ip = QStringLiteral("192.168.1.9"))
{
    DiscoveredDevice device;
    device.alias = alias;
    device.ip = ip;
    return device;
}

QStringList keysInOrder(const PeerTable &table)
{
    QStringList keys;
    table.forEach([&](const QString &key, const DiscoveredDevice &) { keys.append(key); });
    return keys;
}

// The list order is kept as entries come, change their name and go: by display name in UTF-16 code units
// (capitals first), equal names by key.
TEST(PeerTable, KeepsListOrderAsEntriesChange)
{
    PeerTable table;
    table.put(QStringLiteral("k3"), named(QStringLiteral("bea")));
    table.put(QStringLiteral("k1"), named(QStringLiteral("Cid")));
    table.put(QStringLiteral("k2"), named(QStringLiteral("Cid")));
    table.put(QStringLiteral("k4"), named(QString(), QStringLiteral("10.0.0.4")));
    EXPECT_EQ(keysInOrder(table),
              (QStringList{QStringLiteral("k4"), QStringLiteral("k1"), QStringLiteral("k2"), QStringLiteral("k3")}));

    // A new name moves the entry; the same name keeps its place and takes the new value.
    table.put(QStringLiteral("k1"), named(QStringLiteral("zoe")));
    DiscoveredDevice moved = named(QStringLiteral("Cid"), QStringLiteral("192.168.1.77"));
    table.put(QStringLiteral("k2"), moved);
    EXPECT_EQ(keysInOrder(table),
              (QStringList{QStringLiteral("k4"), QStringLiteral("k2"), QStringLiteral("k3"), QStringLiteral("k1")}));
    EXPECT_EQ(table.find(QStringLiteral("k2"))->ip, QStringLiteral("192.168.1.77"));

    table.erase(QStringLiteral("k3"));
    table.erase(QStringLiteral("absent"));
    EXPECT_EQ(table.eraseIf([](const QString &key, const DiscoveredDevice &) { return key == QLatin1String("k4"); }),
              1);
    EXPECT_EQ(keysInOrder(table), (QStringList{QStringLiteral("k2"), QStringLiteral("k1")}));
    EXPECT_EQ(table.devices().size(), 2);
    EXPECT_EQ(table.devices().front().alias, QStringLiteral("Cid"));
    EXPECT_EQ(table.find(QStringLiteral("k3")), nullptr);
    table.clear();
    EXPECT_TRUE(table.isEmpty());
    EXPECT_TRUE(keysInOrder(table).isEmpty());
}

} // namespace
} // namespace tembrel
