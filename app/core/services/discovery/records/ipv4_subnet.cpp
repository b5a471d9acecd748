/*
 * Splits and compares addresses as text, never as numbers.
 */
#include "core/services/discovery/records/ipv4_subnet.h"

namespace tembrel::Ipv4 {

QStringList leadingParts(const QString &ip, int count)
{
    const QStringList parts = ip.split(QLatin1Char('.'));
    return parts.size() == 4 ? parts.mid(0, count) : QStringList();
}

bool sameSlash24(const QString &a, const QString &b)
{
    const QStringList left = leadingParts(a, 3);
    // Without the empty check, two malformed addresses would count as one network.
    return !left.isEmpty() && left == leadingParts(b, 3);
}

} // namespace tembrel::Ipv4
