/*
 * Checks how the lan helpers rate, filter and choose network interfaces, using hand-built lists,
 * so the result doesn't depend on the machine running the tests. A name alone gives a score from 0
 * to 3, and an address alone is judged usable or private. realIPv4Interfaces narrows a list by
 * both, and pickInterface ranks entries as twice the score plus one for a private address. The
 * signature turns a list into one comparable string. The tests share no state and can run in any
 * order.
 */
#include "core/services/discovery/native/network_interfaces.h"

#include <gtest/gtest.h>

namespace tembrel {
namespace {

// The address strings must parse: QHostAddress turns bad text into a null address without an
// error, and the fixture would then quietly test something else.
NetInterface iface(const char *name, std::initializer_list<const char *> addresses)
{
    NetInterface result{QString::fromUtf8(name), {}, {}};
    for (const char *address : addresses)
        result.ipv4.append(QHostAddress(QString::fromLatin1(address)));
    return result;
}

TEST(NetworkInterfaces, ScoresWindowsAndLinuxNames)
{
    // Near-identical names can score differently, so both sides of each boundary are listed: en0
    // gives 3 but en1 gives 2, and bridge0 gives 2 but bridge100 gives 0. An unrecognised name
    // such as usb0 gets 1, which keeps it above the virtual ones at 0.
    const std::pair<const char *, int> cases[] = {
        {"Wi-Fi", 3},
        {"wlan0", 3},
        {"wlp3s0", 3},
        {"wlx00c0ca", 3},
        {"WLAN", 3},
        // Only wlan, wlp and wlx mark a Linux wireless name; other "wl" names are plain interfaces.
        {"wlo1", 1},
        {"wl0", 1},
        {"en0", 3},
        {"ap0", 3},
        {"Intel Wireless", 3},
        {"Ethernet", 2},
        {"eth0", 2},
        {"enp0s31f6", 2},
        {"en1", 2},
        {"bridge0", 2},
        {"rndis0", 2},
        {"docker0", 0},
        {"br-4f2a", 0},
        {"veth12ab", 0},
        {"virbr0", 0},
        {"tun0", 0},
        {"tap3", 0},
        {"vEthernet (Default Switch)", 0},
        {"VirtualBox Host-Only", 0},
        {"wg0", 0},
        {"tailscale0", 0},
        {"bridge100", 0},
        {"utun2", 0},
        {"My virtual NIC", 0},
        {"lo", 1},
        {"usb0", 1},
    };
    for (const auto &[name, score] : cases)
        EXPECT_EQ(lan::interfaceScore(QString::fromUtf8(name)), score) << name;
}

TEST(NetworkInterfaces, UsableAndPrivateAddresses)
{
    // Link-local 169.254.x.x, loopback, addresses starting with 0 and IPv6 are all refused.
    const std::pair<const char *, bool> usable[] = {
        {"192.168.1.20", true}, {"10.0.0.1", true}, {"169.254.10.10", false}, {"127.0.0.1", false},
        {"0.1.2.3", false},     {"::1", false},     {"fe80::1", false},
    };
    for (const auto &[address, expected] : usable)
        EXPECT_EQ(lan::isUsableIPv4(QHostAddress(QString::fromLatin1(address))), expected) << address;

    // The 172 block is private for second octets 16 to 31, so 15 and 32 test the edges just
    // outside it. Incomplete, non-numeric and empty text must give false.
    const std::pair<const char *, bool> privateCases[] = {
        {"10.1.2.3", true},    {"192.168.0.1", true}, {"172.16.0.1", true},  {"172.31.255.1", true},
        {"172.15.0.1", false}, {"172.32.0.1", false}, {"100.64.0.1", false}, {"192.169.0.1", false},
        {"10.1.2", false},     {"x.168.1.1", false},  {"", false},
    };
    for (const auto &[address, expected] : privateCases)
        EXPECT_EQ(lan::isPrivateIPv4(QString::fromLatin1(address)), expected) << address;
}

TEST(NetworkInterfaces, RealInterfacesNeedAUsableAddressAndANonCellularName)
{
    // The first two entries fail by address, since loopback and link-local aren't usable.
    // rmnet_data0 and Dummy0 have good private addresses and fail by name alone. docker0 scores 0
    // yet stays: a low score affects the ranking, not the listing.
    const QList<NetInterface> listed = {
        iface("lo", {"127.0.0.1"}),
        iface("eth0", {"169.254.10.10"}),
        iface("rmnet_data0", {"10.0.0.9"}),
        iface("Dummy0", {"10.0.0.8"}),
        iface("wlan0", {"169.254.1.1", "192.168.1.20"}),
        iface("docker0", {"172.17.0.1"}),
    };
    const QList<NetInterface> real = lan::realIPv4Interfaces(listed);
    // Has to be an ASSERT, because the next lines index real[0] and real[1].
    ASSERT_EQ(real.size(), 2);
    EXPECT_EQ(real[0].name, QStringLiteral("wlan0"));
    EXPECT_EQ(real[1].name, QStringLiteral("docker0"));
    // wlan0 lists its link-local address first, so this proves that unusable addresses are skipped
    // rather than the first one taken.
    EXPECT_EQ(lan::firstUsableIPv4(real[0])->toString(), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(lan::usableAddresses(real), (QStringList{QStringLiteral("192.168.1.20"), QStringLiteral("172.17.0.1")}));
}

TEST(NetworkInterfaces, PicksByRankThenByOrder)
{
    // Wi-Fi 2*3+1 = 7 beats Ethernet 2*2+1 = 5 in either order.
    EXPECT_EQ(lan::pickInterface({iface("Ethernet", {"192.168.1.5"}), iface("Wi-Fi", {"192.168.1.6"})})->name,
              QStringLiteral("Wi-Fi"));
    EXPECT_EQ(lan::pickInterface({iface("Wi-Fi", {"192.168.1.6"}), iface("Ethernet", {"192.168.1.5"})})->name,
              QStringLiteral("Wi-Fi"));
    // Equal rank: the one listed first.
    EXPECT_EQ(lan::pickInterface({iface("eth1", {"10.0.0.2"}), iface("eth0", {"10.0.0.1"})})->name,
              QStringLiteral("eth1"));
    // A private address outranks a public one of the same score, but not a better score: public wireless (6)
    // beats private wired (5), and a public unknown (2) beats a private virtual (1).
    EXPECT_EQ(lan::pickInterface({iface("eth0", {"8.8.4.4"}), iface("eth1", {"10.0.0.1"})})->name,
              QStringLiteral("eth1"));
    EXPECT_EQ(lan::pickInterface({iface("eth0", {"10.0.0.1"}), iface("wlan0", {"100.64.0.1"})})->name,
              QStringLiteral("wlan0"));
    EXPECT_EQ(lan::pickInterface({iface("docker0", {"172.17.0.1"}), iface("usb0", {"8.8.8.8"})})->name,
              QStringLiteral("usb0"));
    // An empty list gives an empty result that callers must test before dereferencing.
    EXPECT_FALSE(lan::pickInterface({}));
}

TEST(NetworkInterfaces, SignatureIsSortedAndIgnoresUnusableAddresses)
{
    // The input is deliberately unsorted in both interfaces and addresses. Sorting makes the
    // signature independent of listing order, so a mere reordering doesn't look like a network
    // change.
    const QList<NetInterface> real = {iface("wlan0", {"192.168.1.20", "169.254.3.3"}),
                                      iface("eth0", {"10.0.0.2", "10.0.0.1"})};
    EXPECT_EQ(lan::interfaceSignature(real), QStringLiteral("eth0=10.0.0.1,eth0=10.0.0.2,wlan0=192.168.1.20"));
    EXPECT_EQ(lan::interfaceSignature({}), QString());
}

} // namespace
} // namespace tembrel
