/*
 * Opens the long-lived listening sockets and makes the one-shot sends of multicast discovery. A
 * refused bind, join or write ends in fail(), which throws with the socket's own reason. The
 * socket is held by a unique_ptr or lives on the stack, so it is closed on the way out and a
 * caller gets either a joined listener or an exception.
 */
#include "core/services/discovery/native/multicast_socket.h"

#include <QVariant>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace tembrel::multicast {

namespace {

[[noreturn]] void fail(const QString &reason)
{
    throw std::runtime_error(reason.toStdString());
}

// Linux hands a multicast datagram to every socket bound to its port that joined the group on any interface;
// off, a socket gets only what arrives on the interfaces it joined on.
void receiveOnlyJoinedInterfaces(QUdpSocket &socket)
{
#ifdef Q_OS_LINUX
    const int off = 0;
    if (::setsockopt(static_cast<int>(socket.socketDescriptor()), IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off) != 0)
        fail(QStringLiteral("IP_MULTICAST_ALL: ") + QString::fromLocal8Bit(std::strerror(errno)));
#else
    Q_UNUSED(socket);
#endif
}

} // namespace

std::unique_ptr<QUdpSocket> openListener(const QNetworkInterface &iface, const QHostAddress &group, quint16 port)
{
    auto socket = std::make_unique<QUdpSocket>();
    // The listeners all bind the same port, one for each interface, which works only because the
    // address is shared.
    if (!socket->bind(QHostAddress::AnyIPv4, port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        fail(socket->errorString());
    // Has to follow bind(), since the socket has no descriptor before it.
    receiveOnlyJoinedInterfaces(*socket);
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(kTimeToLive));
    const bool joined = iface.isValid() ? socket->joinMulticastGroup(group, iface) : socket->joinMulticastGroup(group);
    if (!joined)
        fail(socket->errorString());
    return socket;
}

qint64 sendOnInterface(const QByteArray &bytes, const NetInterface &iface, const QHostAddress &from,
                       const QHostAddress &group, quint16 port)
{
    QUdpSocket socket;
    // Binding to `from` fixes the source address that receivers see; port 0 lets the system choose
    // a free one.
    if (!socket.bind(from, 0, QAbstractSocket::ReuseAddressHint))
        fail(socket.errorString());
    socket.setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(kTimeToLive));
    // An invalid interface leaves the choice of route to the system.
    if (iface.native.isValid())
        socket.setMulticastInterface(iface.native);
    const qint64 sent = socket.writeDatagram(bytes, group, port);
    if (sent < 0)
        fail(socket.errorString());
    return sent;
}

} // namespace tembrel::multicast
