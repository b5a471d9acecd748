#pragma once

#include "core/services/discovery/native/network_interfaces.h"

#include <QByteArray>
#include <QHostAddress>
#include <QUdpSocket>

#include <memory>

namespace tembrel::multicast {

// Datagrams never leave the local link.
constexpr int kTimeToLive = 1;

// A socket that receives the group's datagrams arriving on one interface (the system's default interface when
// `iface` is invalid). It binds the group port on every IPv4 address, shared with the other listeners, and
// takes only the groups it joined on that interface, so a datagram reaches exactly one listener however many
// interfaces are listened on. Throws std::runtime_error with the reason.
std::unique_ptr<QUdpSocket> openListener(const QNetworkInterface &iface, const QHostAddress &group, quint16 port);

// Sends one datagram to the group out of one interface, from a short-lived socket bound to `from`. Returns the
// bytes the system took; throws std::runtime_error with the reason.
qint64 sendOnInterface(const QByteArray &bytes, const NetInterface &iface, const QHostAddress &from,
                       const QHostAddress &group, quint16 port);

} // namespace tembrel::multicast
