#include "platform/http/native_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tembrel::native_socket {

void setKeepAlive(qintptr socket, int idleSeconds, int intervalSeconds, int probes)
{
    const int fd = static_cast<int>(socket);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof(int));
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof(int));
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof(int));
}

quint32 peerIPv4(qintptr socket)
{
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    if (::getpeername(static_cast<int>(socket), reinterpret_cast<sockaddr *>(&peer), &length) != 0 ||
        peer.sin_family != AF_INET)
        return 0;
    return ntohl(peer.sin_addr.s_addr);
}

void shutWrite(qintptr socket)
{
    ::shutdown(static_cast<int>(socket), SHUT_WR);
}

int close(qintptr socket)
{
    return ::close(static_cast<int>(socket)) == 0 ? 0 : errno;
}

} // namespace tembrel::native_socket
