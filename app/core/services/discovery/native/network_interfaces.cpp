/*
 * Lists the machine's interfaces and decides which of them discovery uses and which it prefers.
 * listInterfaces() takes everything, realIPv4Interfaces() drops excluded names and interfaces
 * without a usable address, and pickInterface() ranks the rest by name and address. The functions
 * keep no state, so each result is only as fresh as the list passed in.
 */
#include "core/services/discovery/native/network_interfaces.h"

#include <algorithm>
#include <array>

namespace tembrel::lan {

namespace {

// Interfaces with these prefixes are dropped outright, whereas those in kVirtualPrefixes are kept
// and merely rank lowest.
constexpr std::array kCellularOrInternalPrefixes = {"rmnet", "v4-rmnet", "rev_rmnet", "ccmni", "pdp_ip",
                                                    "clat",  "dummy",    "ipsec",     "seth_", "wwan"};

// "bridge1" catches bridge100 but not bridge0, which interfaceScore() goes on to rate as wired.
constexpr std::array kVirtualPrefixes = {"vbox",   "virtualbox", "vmnet", "vmware",    "vethernet", "hyper-v",
                                         "docker", "br-",        "veth",  "virbr",     "utun",      "tun",
                                         "tap",    "ppp",        "zt",    "tailscale", "wg",        "bridge1",
                                         "awdl",   "llw",        "anpi",  "vnic",      "loopback"};

// "wlan", "wlp" and "wlx" are the Linux wireless names (wlan0, wlp3s0, wlx00c0ca...).
constexpr std::array kWirelessPrefixes = {"wlan", "wlp", "wlx", "ath", "wifi", "wi-fi", "swlan"};

// The comparison is case-sensitive and the tables are lower case, so callers lower the name first.
template <std::size_t N> bool startsWithAny(const QString &name, const std::array<const char *, N> &prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&name](const char *prefix) { return name.startsWith(QLatin1String(prefix)); });
}

int dottedPart(const QString &part)
{
    bool ok = false;
    const int value = part.toInt(&ok);
    // -1 lies outside every range that isPrivateIPv4() tests, so a part that is not a number
    // matches none.
    return ok ? value : -1;
}

} // namespace

QList<NetInterface> listInterfaces()
{
    QList<NetInterface> result;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &native : all) {
        NetInterface iface{native.name(), {}, native};
        const QList<QNetworkAddressEntry> entries = native.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                iface.ipv4.append(entry.ip());
        }
        result.append(std::move(iface));
    }
    return result;
}

bool isUsableIPv4(const QHostAddress &address)
{
    if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback())
        return false;
    const QString text = address.toString();
    return !text.startsWith(QLatin1String("169.254")) && !text.startsWith(QLatin1String("127.")) &&
           !text.startsWith(QLatin1String("0."));
}

bool isCellularOrInternal(const QString &name)
{
    return startsWithAny(name.toLower(), kCellularOrInternalPrefixes);
}

std::optional<QHostAddress> firstUsableIPv4(const NetInterface &iface)
{
    const auto found = std::find_if(iface.ipv4.begin(), iface.ipv4.end(), isUsableIPv4);
    if (found == iface.ipv4.end())
        return std::nullopt;
    return *found;
}

QList<NetInterface> realIPv4Interfaces(const QList<NetInterface> &interfaces)
{
    QList<NetInterface> result;
    for (const NetInterface &iface : interfaces) {
        if (!isCellularOrInternal(iface.name) && firstUsableIPv4(iface))
            result.append(iface);
    }
    return result;
}

int interfaceScore(const QString &name)
{
    const QString lower = name.toLower();
    // Tested before the wired names, because "vethernet" also contains "ethernet" and would
    // otherwise score 2.
    if (startsWithAny(lower, kVirtualPrefixes) || lower.contains(QLatin1String("virtual")))
        return 0;
    if (startsWithAny(lower, kWirelessPrefixes) || lower.contains(QLatin1String("wireless")) ||
        lower == QLatin1String("en0") || lower == QLatin1String("ap0"))
        return 3;
    if (lower.startsWith(QLatin1String("eth")) || lower.startsWith(QLatin1String("en")) ||
        lower.contains(QLatin1String("ethernet")) || lower.startsWith(QLatin1String("rndis")) ||
        lower.startsWith(QLatin1String("bridge")))
        return 2;
    return 1;
}

bool isPrivateIPv4(const QString &dotted)
{
    const QStringList parts = dotted.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    const int first = dottedPart(parts[0]);
    const int second = dottedPart(parts[1]);
    return first == 10 || (first == 192 && second == 168) || (first == 172 && second >= 16 && second <= 31);
}

std::optional<NetInterface> pickInterface(const QList<NetInterface> &real)
{
    std::optional<NetInterface> best;
    int bestRank = -1;
    for (const NetInterface &iface : real) {
        const std::optional<QHostAddress> address = firstUsableIPv4(iface);
        // Doubling the score lets a private address decide only between equal scores: wlan0 gets 7
        // with a private address and 6 without, eth0 gets 5 with one, and docker0 gets 1.
        const int rank = 2 * interfaceScore(iface.name) + (address && isPrivateIPv4(address->toString()) ? 1 : 0);
        // The strict comparison keeps the first of equals, and starting from -1 lets even a rank
        // of 0 win. An empty list gives no interface.
        if (rank > bestRank) {
            best = iface;
            bestRank = rank;
        }
    }
    return best;
}

QString interfaceSignature(const QList<NetInterface> &real)
{
    QStringList entries;
    for (const NetInterface &iface : real) {
        for (const QHostAddress &address : iface.ipv4) {
            // Counts each usable address, not just the first, so a change to a second address also
            // shows as a changed network.
            if (isUsableIPv4(address))
                entries.append(iface.name + QLatin1Char('=') + address.toString());
        }
    }
    std::sort(entries.begin(), entries.end());
    return entries.join(QLatin1Char(','));
}

// Keeps the listing order, unlike the signature, and does not remove duplicates.
QStringList usableAddresses(const QList<NetInterface> &real)
{
    QStringList result;
    for (const NetInterface &iface : real) {
        for (const QHostAddress &address : iface.ipv4) {
            if (isUsableIPv4(address))
                result.append(address.toString());
        }
    }
    return result;
}

} // namespace tembrel::lan
