/*
 * Carries out the low-level socket operations through Winsock, where handles are SOCKET values and
 * errors come from WSAGetLastError() instead of errno.
 */
#include "platform/http/native_socket.h"

#include <winsock2.h>

#include <mstcpip.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>

namespace tembrel::native_socket {

void setKeepAlive(qintptr socket, int idleSeconds, int intervalSeconds, int)
{
    tcp_keepalive values{};
    values.onoff = 1;
    // Winsock takes these times in milliseconds: 60 seconds becomes 60000.
    values.keepalivetime = ULONG(idleSeconds) * 1000;
    values.keepaliveinterval = ULONG(intervalSeconds) * 1000;
    DWORD returned = 0;
    ::WSAIoctl(SOCKET(socket), SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr, nullptr);
}

quint32 peerIPv4(qintptr socket)
{
    sockaddr_in peer{};
    int length = sizeof(peer);
    // An IPv6 address does not fit the buffer, so the call itself fails and the result is 0 as
    // well.
    if (::getpeername(SOCKET(socket), reinterpret_cast<sockaddr *>(&peer), &length) != 0 || peer.sin_family != AF_INET)
        return 0;
    return ntohl(peer.sin_addr.s_addr);
}

// Winsock's length is an int, so one call offers at most INT_MAX bytes. A longer request returns a
// short count, and the caller must deal with the rest as after any partial send.
qint64 sendSome(qintptr socket, const char *data, qint64 length)
{
    // Qt's sockets are non-blocking: a full send buffer fails the call with WSAEWOULDBLOCK.
    const int sent = ::send(SOCKET(socket), data, int(std::min<qint64>(length, INT_MAX)), 0);
    if (sent != SOCKET_ERROR)
        return sent;
    return ::WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

void shutWrite(qintptr socket)
{
    ::shutdown(SOCKET(socket), SD_SEND);
}

int close(qintptr socket)
{
    return ::closesocket(SOCKET(socket)) == 0 ? 0 : ::WSAGetLastError();
}

} // namespace tembrel::native_socket
