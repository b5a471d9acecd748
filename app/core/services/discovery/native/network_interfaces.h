#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QString>
#include <QStringList>

#include <optional>

namespace tembrel {

// One network interface as discovery sees it: its name, its IPv4 addresses in the system's order, and the
// system's handle for joining groups and choosing the outgoing interface (invalid in hand-made lists).
struct NetInterface
{
    QString name;
    QList<QHostAddress> ipv4;
    QNetworkInterface native;
};

// The interface choices of the multicast transport, kept apart from the sockets so they can be checked on
// hand-made interface lists.
namespace lan {

// The system's interfaces with their IPv4 addresses, in the system's order.
QList<NetInterface> listInterfaces();

// IPv4, not loopback, and not in 169.254/16, 127/8 or 0/8.
bool isUsableIPv4(const QHostAddress &address);

// Cellular and internal links that never carry the local network.
bool isCellularOrInternal(const QString &name);

std::optional<QHostAddress> firstUsableIPv4(const NetInterface &iface);

// Interfaces that are not cellular or internal and have a usable IPv4 address, in the given order.
QList<NetInterface> realIPv4Interfaces(const QList<NetInterface> &interfaces);

// 0 virtual, 1 unknown, 2 wired, 3 wireless.
int interfaceScore(const QString &name);

// 10/8, 192.168/16 and 172.16/12, by the dotted text.
bool isPrivateIPv4(const QString &dotted);

// The real interface with the highest rank (twice the score, plus one for a private first address); the
// earlier one on a tie.
std::optional<NetInterface> pickInterface(const QList<NetInterface> &real);

// "name=address" for every usable address of every real interface, sorted and joined with ",".
QString interfaceSignature(const QList<NetInterface> &real);

// Every usable address of every real interface, in order.
QStringList usableAddresses(const QList<NetInterface> &real);

} // namespace lan

} // namespace tembrel
